#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <memory>
#include <string>
#include <string_view>

// Writes one gzip stream out of fresh text and pieces compressed earlier, so
// that text sent again and again is compressed once. Each piece, and each run
// of fresh text between pieces, is raw deflate of its own (no reference back
// into what came before it) ended on a byte boundary by a sync flush: such
// streams follow one another as one deflate stream, which the last run ends.
// The gzip check value is combined from the pieces' own.
//
// One splicer is used by one thread at a time.
class GzipSplicer
{
public:
    struct Piece
    {
        QByteArray deflated; // raw deflate, not final, ended by a sync flush
        quint32 crc = 0;     // of the text
        qint64 size = 0;     // of the text
    };

    explicit GzipSplicer(int level);
    ~GzipSplicer();
    GzipSplicer(const GzipSplicer &) = delete;
    GzipSplicer &operator=(const GzipSplicer &) = delete;

    // A piece of `text`, for append() in this or any other splicer of any level.
    Piece piece(std::string_view text);

    // The stream so far: text, then pieces, in order.
    void append(std::string_view text) { m_pending.append(text); }
    void append(const Piece &piece);
    // The whole gzip stream; the splicer starts again empty.
    QByteArray finish();

private:
    struct Stream;

    // Compresses `text` as a stream of its own onto `out`, ended by `flush`.
    void deflateRun(std::string_view text, int flush, QByteArray &out);
    void takePending(int flush);

    std::unique_ptr<Stream> m_stream;
    std::string m_pending;
    QByteArray m_out;
    quint32 m_crc = 0;
    quint64 m_size = 0;
};
