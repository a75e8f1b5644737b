#include "net/ZlibCodec.h"

#include <array>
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

    QByteArray output;
    std::array<Bytef, 64 * 1024> chunk{};
    Attempt attempt;
    for (;;) {
        stream.next_out = chunk.data();
        stream.avail_out = static_cast<uInt>(chunk.size());
        const int rc = ::inflate(&stream, Z_NO_FLUSH);
        const auto produced = static_cast<qsizetype>(chunk.size() - stream.avail_out);
        if (output.size() + produced > limit) {
            attempt.result =
                failure(QStringLiteral("the decompressed body is larger than %1 bytes").arg(limit));
            break;
        }
        output.append(reinterpret_cast<const char *>(chunk.data()), produced);

        if (rc == Z_STREAM_END) {
            if (stream.avail_in == 0) {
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
            if (rc == Z_OK) {
                continue;
            }
        }
        attempt.notThisFormat = rc == Z_DATA_ERROR && stream.total_out == 0 && output.isEmpty();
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
