#include "net/ZlibCodec.h"

#include <algorithm>
#include <libdeflate.h>
#include <limits>
#include <memory>
#include <zlib.h>

namespace {

constexpr std::size_t kGzipHeaderAndTrailer = 18;
// Deflate expands at most 1,032 times: 258 bytes from a code of two bits.
constexpr std::size_t kLargestExpansion = 1032;

ZlibCodec::Inflated failure(const QString &error)
{
    return {std::nullopt, error};
}

ZlibCodec::Inflated tooLarge(qint64 limit)
{
    return failure(QStringLiteral("the decompressed body is larger than %1 bytes").arg(limit));
}

struct Attempt
{
    ZlibCodec::Inflated result;
    bool damaged = false; // not this format, or broken: worth trying another
};

bool startsGzipMember(const uchar *data, std::size_t size)
{
    return size >= 2 && data[0] == 0x1f && data[1] == 0x8b;
}

// A zlib stream's two header bytes: deflate, a window of at most 32 KiB, the
// check bits right and no preset dictionary.
bool startsZlibStream(const uchar *data, std::size_t size)
{
    return size >= 2 && (data[0] & 0x0f) == 8 && (data[0] >> 4) <= 7 &&
           ((unsigned(data[0]) << 8) | data[1]) % 31 == 0 && (data[1] & 0x20) == 0;
}

// One decompressor per thread, kept: it holds no state between calls, and
// making one allocates its tables.
libdeflate_decompressor *decompressor()
{
    struct Free
    {
        void operator()(libdeflate_decompressor *d) const { libdeflate_free_decompressor(d); }
    };
    thread_local const std::unique_ptr<libdeflate_decompressor, Free> kept(
        libdeflate_alloc_decompressor());
    return kept.get();
}

enum class Stream
{
    Gzip,
    Zlib,
    RawDeflate
};

// One gzip member, zlib stream or raw deflate stream from `in`, into `out`.
libdeflate_result decompressOne(Stream stream, const uchar *in, std::size_t inSize, char *out,
                                std::size_t room, std::size_t *read, std::size_t *written)
{
    libdeflate_decompressor *d = decompressor();
    switch (stream) {
    case Stream::Gzip:
        return libdeflate_gzip_decompress_ex(d, in, inSize, out, room, read, written);
    case Stream::Zlib:
        return libdeflate_zlib_decompress_ex(d, in, inSize, out, room, read, written);
    case Stream::RawDeflate:
        break;
    }
    return libdeflate_deflate_decompress_ex(d, in, inSize, out, room, read, written);
}

// What a gzip member says it holds (its size modulo 2^32, in its last four
// bytes): a first guess at the room the body needs, never trusted further
// than deflate can expand (about 1,032 to 1).
std::size_t gzipSizeHint(const uchar *in, std::size_t size)
{
    if (size < kGzipHeaderAndTrailer) {
        return 0;
    }
    const uchar *trailer = in + size - 4;
    const std::size_t said = std::size_t(trailer[0]) | std::size_t(trailer[1]) << 8 |
                             std::size_t(trailer[2]) << 16 | std::size_t(trailer[3]) << 24;
    return std::min(said, size * kLargestExpansion);
}

Attempt inflateAs(Stream stream, const QByteArray &input, qint64 limit)
{
    const auto *in = reinterpret_cast<const uchar *>(input.constData());
    const auto size = std::size_t(input.size());
    // Inflated straight into the result, grown as needed up to one byte past
    // the limit: that byte says the body is too large.
    const auto most =
        std::size_t(std::min<qint64>(limit, std::numeric_limits<qsizetype>::max() - 1) + 1);
    std::size_t guess = std::max<std::size_t>(size * 4, 16 * 1024);
    if (stream == Stream::Gzip) {
        guess = std::max(guess, gzipSizeHint(in, size));
    }
    QByteArray output;
    output.resize(qsizetype(std::min(guess, most)));

    std::size_t consumed = 0;
    std::size_t produced = 0;
    for (;;) {
        std::size_t read = 0;
        std::size_t written = 0;
        const libdeflate_result result =
            decompressOne(stream, in + consumed, size - consumed, output.data() + produced,
                          std::size_t(output.size()) - produced, &read, &written);
        if (result == LIBDEFLATE_INSUFFICIENT_SPACE) {
            if (std::size_t(output.size()) == most) {
                return {tooLarge(limit)};
            }
            // This stream again, with twice the room.
            output.resize(qsizetype(std::min(std::size_t(output.size()) * 2, most)));
            continue;
        }
        if (result != LIBDEFLATE_SUCCESS) {
            return {failure(QStringLiteral("the compressed body is damaged or truncated")), true};
        }
        consumed += read;
        produced += written;
        if (produced > std::size_t(limit)) {
            return {tooLarge(limit)};
        }
        if (consumed == size) {
            output.truncate(qsizetype(produced));
            return {{std::move(output), {}}};
        }
        // gzip allows several members back to back.
        if (stream != Stream::Gzip || !startsGzipMember(in + consumed, size - consumed)) {
            return {failure(QStringLiteral("unexpected data after the compressed body"))};
        }
    }
}

} // namespace

ZlibCodec::Inflated ZlibCodec::inflate(const QByteArray &input, qint64 limit, bool allowRawDeflate)
{
    const auto *in = reinterpret_cast<const uchar *>(input.constData());
    const auto size = std::size_t(input.size());
    if (startsGzipMember(in, size)) {
        return inflateAs(Stream::Gzip, input, limit).result;
    }
    if (startsZlibStream(in, size)) {
        Attempt zlib = inflateAs(Stream::Zlib, input, limit);
        // Some servers send raw deflate for "deflate", and a raw stream may
        // begin with bytes that look like a zlib header.
        if (!zlib.damaged || !allowRawDeflate) {
            return zlib.result;
        }
        Attempt raw = inflateAs(Stream::RawDeflate, input, limit);
        return raw.result.data || !raw.damaged ? raw.result : zlib.result;
    }
    if (allowRawDeflate) {
        return inflateAs(Stream::RawDeflate, input, limit).result;
    }
    return failure(QStringLiteral("the compressed body is damaged (neither gzip nor zlib)"));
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
