// The response parser on arbitrary bytes. Whatever arrives, fed whole or in
// pieces of any size, it reads the same response; it never keeps a body past
// its cap, and once the peer closes it has either a whole response or a
// reason to refuse.
#include "FuzzSupport.h"
#include "net/HttpResponseParser.h"

namespace {

struct Result
{
    HttpResponseParser::State state;
    HttpResponseParser::Failure failure;
    int status;
    bool keepAlive;
    qsizetype used;
    QByteArray body;
};

Result parse(const QByteArray &input, qint64 limit, qsizetype piece)
{
    HttpResponseParser parser(limit);
    qsizetype used = 0;
    for (qsizetype at = 0; at < input.size(); at += piece) {
        const QByteArrayView bytes =
            QByteArrayView(input).sliced(at, qMin(piece, input.size() - at));
        const qsizetype taken = parser.feed(bytes);
        FUZZ_CHECK(taken >= 0 && taken <= bytes.size());
        used += taken;
        if (taken < bytes.size()) {
            // It stops taking only once the response ended or failed.
            FUZZ_CHECK(parser.state() == HttpResponseParser::State::Complete ||
                       parser.state() == HttpResponseParser::State::Failed);
            break;
        }
    }
    FUZZ_CHECK(parser.bodyReceived() <= limit ||
               parser.state() == HttpResponseParser::State::Failed);
    parser.endOfStream();
    FUZZ_CHECK(parser.state() == HttpResponseParser::State::Complete ||
               parser.state() == HttpResponseParser::State::Failed);
    FUZZ_CHECK((parser.state() == HttpResponseParser::State::Failed) ==
               (parser.failure() != HttpResponseParser::Failure::None));
    Result result{parser.state(), parser.failure(), parser.status(), parser.keepAlive(), used, {}};
    if (parser.state() == HttpResponseParser::State::Complete) {
        FUZZ_CHECK(parser.status() >= 200 && parser.status() <= 999);
        result.body = parser.takeBody();
        FUZZ_CHECK(result.body.size() == parser.bodyReceived());
        FUZZ_CHECK(result.body.size() <= limit);
    }
    return result;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::silenceQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    // Bits 0-3: the piece size (1 to 16 bytes); bits 4-7: the cap, 16 bytes
    // to 512 KiB.
    const uint8_t control = data[0];
    const QByteArray input = FuzzSupport::bytes(data + 1, size - 1);
    const qsizetype piece = (control & 0xf) + 1;
    const qint64 limit = qint64(16) << (control >> 4);

    const Result whole = parse(input, limit, qMax<qsizetype>(1, input.size()));
    const Result pieces = parse(input, limit, piece);
    FUZZ_CHECK(whole.state == pieces.state);
    FUZZ_CHECK(whole.failure == pieces.failure);
    FUZZ_CHECK(whole.status == pieces.status);
    if (whole.state == HttpResponseParser::State::Complete) {
        FUZZ_CHECK(whole.used == pieces.used);
        FUZZ_CHECK(whole.keepAlive == pieces.keepAlive);
        FUZZ_CHECK(whole.body == pieces.body);
    }
    return 0;
}
