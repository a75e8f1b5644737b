// Inflating with a cap. Two kinds of input, chosen by the first byte:
// arbitrary bytes, which when accepted stay within the cap and are refused
// once cut short; and plain data, which compressed in each format inflates
// back to itself (or is refused past the cap) and is refused at every cut.
#include "FuzzSupport.h"
#include "net/ZlibCodec.h"

namespace {

void checkArbitrary(const QByteArray &input, qint64 limit, bool allowRawDeflate)
{
    const ZlibCodec::Inflated inflated = ZlibCodec::inflate(input, limit, allowRawDeflate);
    FUZZ_CHECK(inflated.data.has_value() == inflated.error.isEmpty());
    if (!inflated.data) {
        return;
    }
    FUZZ_CHECK(inflated.data->size() <= limit);
    // The last member of a gzip stream is at least 18 bytes, a zlib stream
    // 8, and a deflate stream ends in its last byte: one byte less is never
    // a whole stream.
    if (!input.isEmpty()) {
        FUZZ_CHECK(!ZlibCodec::inflate(input.chopped(1), limit, allowRawDeflate).data);
    }
}

void checkRoundTrip(const QByteArray &plain, ZlibCodec::Format format, int level, qint64 limit)
{
    const QByteArray compressed = ZlibCodec::compress(plain, format, level);
    FUZZ_CHECK(!compressed.isEmpty());
    const bool allowRawDeflate = format != ZlibCodec::Format::Gzip;
    const ZlibCodec::Inflated inflated = ZlibCodec::inflate(compressed, limit, allowRawDeflate);
    if (plain.size() > limit) {
        FUZZ_CHECK(!inflated.data);
        FUZZ_CHECK(inflated.error.contains(u"larger than"));
    } else {
        FUZZ_CHECK(inflated.data && *inflated.data == plain);
    }
    // Cut anywhere, a single stream is refused: a few cuts spread over it,
    // and the last bytes one by one (where the trailer and the end are).
    const qsizetype n = compressed.size();
    for (qsizetype cut = 0; cut < n; cut += qMax<qsizetype>(1, n / 7)) {
        FUZZ_CHECK(!ZlibCodec::inflate(compressed.left(cut), limit, allowRawDeflate).data);
    }
    for (qsizetype cut = qMax<qsizetype>(0, n - 12); cut < n; ++cut) {
        FUZZ_CHECK(!ZlibCodec::inflate(compressed.left(cut), limit, allowRawDeflate).data);
    }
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
    // Bit 7: the kind of input; bits 2-6: the cap, 1 byte to 1 MiB or none
    // to speak of; bits 0-1: the format (and level) or whether raw deflate
    // is allowed.
    const uint8_t control = data[0];
    const QByteArray rest = FuzzSupport::bytes(data + 1, size - 1);
    const int capBits = (control >> 2) & 0x1f;
    const qint64 limit = capBits > 20 ? qint64(1) << 40 : qint64(1) << capBits;
    if (control & 0x80) {
        switch (control & 0x3) {
        case 0:
            checkRoundTrip(rest, ZlibCodec::Format::Gzip, 6, limit);
            break;
        case 1:
            checkRoundTrip(rest, ZlibCodec::Format::Zlib, 6, limit);
            break;
        case 2:
            checkRoundTrip(rest, ZlibCodec::Format::RawDeflate, 6, limit);
            break;
        default:
            checkRoundTrip(rest, ZlibCodec::Format::Gzip, 9, limit);
            break;
        }
    } else {
        checkArbitrary(rest, limit, control & 0x1);
    }
    return 0;
}
