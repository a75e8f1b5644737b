#include "history/GzipSplicer.h"

#include <new>
#include <stdexcept>
#include <utility>
#include <zlib.h>

namespace {

// The member header: no name, no time; "fastest" flag for level 1, as zlib writes it.
QByteArray gzipHeader(int level)
{
    const char flags = level == 1 ? '\x04' : level == 9 ? '\x02' : '\x00';
    QByteArray header("\x1f\x8b\x08\x00\x00\x00\x00\x00", 8);
    header.append(flags).append('\x03'); // the extra flags, then Unix
    return header;
}

void appendLittleEndian(QByteArray &out, quint32 value)
{
    for (int i = 0; i < 4; ++i) {
        out += char((value >> (8 * i)) & 0xff);
    }
}

} // namespace

struct GzipSplicer::Stream
{
    z_stream z{};
    int level = 1;
};

GzipSplicer::GzipSplicer(int level)
    : m_stream(std::make_unique<Stream>())
{
    m_stream->level = level;
    // Raw deflate: the gzip header and trailer are written here.
    if (deflateInit2(&m_stream->z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::bad_alloc();
    }
    m_crc = quint32(crc32(0, nullptr, 0));
}

GzipSplicer::~GzipSplicer()
{
    deflateEnd(&m_stream->z);
}

void GzipSplicer::deflateRun(std::string_view text, int flush, QByteArray &out)
{
    z_stream &z = m_stream->z;
    deflateReset(&z); // nothing before this run is referred to
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(text.data()));
    z.avail_in = uInt(text.size());
    qsizetype written = out.size();
    for (;;) {
        const auto room = qsizetype(deflateBound(&z, uLong(z.avail_in))) + 64;
        out.resize(written + room);
        z.next_out = reinterpret_cast<Bytef *>(out.data() + written);
        z.avail_out = uInt(room);
        const int result = deflate(&z, flush);
        written = out.size() - qsizetype(z.avail_out);
        if (result == Z_STREAM_ERROR) {
            throw std::runtime_error("deflate failed");
        }
        // Done once the flush left room unused (and, to finish, the stream ended).
        if (flush == Z_FINISH ? result == Z_STREAM_END : z.avail_out != 0) {
            break;
        }
    }
    out.resize(written);
}

GzipSplicer::Piece GzipSplicer::piece(std::string_view text)
{
    Piece made;
    deflateRun(text, Z_SYNC_FLUSH, made.deflated);
    made.crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(text.data()), uInt(text.size())));
    made.size = qint64(text.size());
    return made;
}

void GzipSplicer::takePending(int flush)
{
    if (m_out.isEmpty()) {
        m_out = gzipHeader(m_stream->level);
    }
    if (!m_pending.empty() || flush == Z_FINISH) {
        deflateRun(m_pending, flush, m_out);
        m_crc = quint32(crc32(m_crc, reinterpret_cast<const Bytef *>(m_pending.data()),
                              uInt(m_pending.size())));
        m_size += m_pending.size();
        m_pending.clear();
    }
}

void GzipSplicer::append(const Piece &piece)
{
    takePending(Z_SYNC_FLUSH);
    m_out += piece.deflated;
    m_crc = quint32(crc32_combine(m_crc, piece.crc, z_off_t(piece.size)));
    m_size += quint64(piece.size);
}

QByteArray GzipSplicer::finish()
{
    takePending(Z_FINISH);
    appendLittleEndian(m_out, m_crc);
    appendLittleEndian(m_out, quint32(m_size)); // the length modulo 2^32, as gzip keeps it
    QByteArray done = std::exchange(m_out, {});
    m_crc = quint32(crc32(0, nullptr, 0));
    m_size = 0;
    return done;
}
