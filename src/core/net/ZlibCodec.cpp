#include "net/ZlibCodec.h"

#include <algorithm>
#include <limits>
#include <zlib.h>

namespace {

constexpr int kGzipOrZlib = 15 + 32;
constexpr int kRawDeflate = -15;

struct Attempt
{
    ZlibCodec::Inflated result;
    bool notThisFormat = false; // failed on the first bytes: worth trying another format
};

ZlibCodec::Inflated failure(const QString &error)
{
    return {std::nullopt, error};
}

bool startsGzipMember(const Bytef *data, uInt size)
{
    return size >= 2 && data[0] == 0x1f && data[1] == 0x8b;
}

Attempt inflateAs(const QByteArray &input, qint64 limit, int windowBits)
{
    z_stream stream{};
    if (inflateInit2(&stream, windowBits) != Z_OK) {
        return {failure(QStringLiteral("cannot start the decompressor")), false};
    }
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.constData()));
    stream.avail_in = static_cast<uInt>(input.size());

    // Inflated straight into the result, grown as needed up to one byte past
    // the limit: that byte says the body is too large.
    const qint64 most = std::min<qint64>(limit, std::numeric_limits<qsizetype>::max() - 1) + 1;
    QByteArray output;
    output.resize(
        qsizetype(std::min<qint64>(std::max<qint64>(qint64(input.size()) * 4, 16 * 1024), most)));
    qsizetype produced = 0;
    Attempt attempt;
    for (;;) {
        if (produced == output.size()) {
            output.resize(qsizetype(std::min<qint64>(qint64(output.size()) * 2, most)));
        }
        const auto room = static_cast<uInt>(
            std::min<qsizetype>(output.size() - produced, std::numeric_limits<uInt>::max()));
        stream.next_out = reinterpret_cast<Bytef *>(output.data() + produced);
        stream.avail_out = room;
        const int rc = ::inflate(&stream, Z_NO_FLUSH);
        produced += qsizetype(room - stream.avail_out);
        if (produced > limit) {
            attempt.result =
                failure(QStringLiteral("the decompressed body is larger than %1 bytes").arg(limit));
            break;
        }

        if (rc == Z_STREAM_END) {
            if (stream.avail_in == 0) {
                output.truncate(produced);
                attempt.result = {output, {}};
                break;
            }
            // gzip allows several members back to back.
            if (windowBits == kGzipOrZlib && startsGzipMember(stream.next_in, stream.avail_in)) {
                inflateReset(&stream);
                continue;
            }
            attempt.result = failure(QStringLiteral("unexpected data after the compressed body"));
            break;
        }
        if (rc == Z_OK || rc == Z_BUF_ERROR) {
            // Input used up with room left for output: the stream wants more than there is.
            if (stream.avail_in == 0 && stream.avail_out != 0) {
                attempt.result = failure(QStringLiteral("the compressed body is truncated"));
                break;
            }
            if (rc == Z_OK || stream.avail_out == 0) {
                continue;
            }
        }
        attempt.notThisFormat = rc == Z_DATA_ERROR && stream.total_out == 0 && produced == 0;
        attempt.result =
            failure(QStringLiteral("the compressed body is damaged (%1)")
                        .arg(QString::fromLatin1(stream.msg ? stream.msg : "zlib error")));
        break;
    }
    inflateEnd(&stream);
    return attempt;
}

} // namespace

ZlibCodec::Inflated ZlibCodec::inflate(const QByteArray &input, qint64 limit, bool allowRawDeflate)
{
    if (input.size() > qsizetype(std::numeric_limits<uInt>::max())) {
        return failure(QStringLiteral("the compressed body is too large"));
    }
    Attempt attempt = inflateAs(input, limit, kGzipOrZlib);
    if (attempt.notThisFormat && allowRawDeflate) {
        attempt = inflateAs(input, limit, kRawDeflate);
    }
    return attempt.result;
}

QByteArray ZlibCodec::compress(const QByteArray &input, Format format, int level)
{
    int windowBits = 15;
    switch (format) {
    case Format::Gzip:
        windowBits = 15 + 16;
        break;
    case Format::Zlib:
        windowBits = 15;
        break;
    case Format::RawDeflate:
        windowBits = -15;
        break;
    }
    z_stream stream{};
    if (deflateInit2(&stream, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        return {};
    }
    QByteArray output;
    output.resize(qsizetype(deflateBound(&stream, static_cast<uLong>(input.size()))) + 32);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.constData()));
    stream.avail_in = static_cast<uInt>(input.size());
    stream.next_out = reinterpret_cast<Bytef *>(output.data());
    stream.avail_out = static_cast<uInt>(output.size());
    const int rc = deflate(&stream, Z_FINISH);
    output.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return rc == Z_STREAM_END ? output : QByteArray();
}
