#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QVarLengthArray>

// Reads one HTTP/1.1 response from bytes as they arrive, in pieces of any
// size, strictly and within bounds: a head of at most kHeadLimit bytes, a
// body of at most the given limit, counted as it arrives. No socket: the
// caller feeds what it read and tells when the peer closed.
class HttpResponseParser
{
public:
    static constexpr qsizetype kHeadLimit = 64 * 1024;
    // A chunk-size line: the size, and extensions that we ignore.
    static constexpr qsizetype kChunkLineLimit = 4096;

    enum class State
    {
        Head,
        Body,
        Complete,
        Failed
    };
    enum class Failure
    {
        None,
        Malformed,         // see failureDetail()
        HeadTooLarge,      // the head passed kHeadLimit
        AnnouncedTooLarge, // Content-Length past the body limit
        BodyTooLarge,      // the body passed the limit as it arrived
        Truncated          // the peer closed before the response ended
    };

    explicit HttpResponseParser(qint64 bodyLimit = 0) { reset(bodyLimit); }

    // Ready for the next response on the same connection.
    void reset(qint64 bodyLimit);

    // Takes bytes and returns how many belong to this response: all of them
    // unless it ended (or failed) within `data`.
    qsizetype feed(QByteArrayView data);
    // The peer closed: a body read until close ends here, anything else is cut short.
    void endOfStream();

    State state() const { return m_state; }
    Failure failure() const { return m_failure; }
    const char *failureDetail() const { return m_detail; }
    bool receivedAny() const { return m_receivedAny; }
    bool hasHead() const { return m_status != 0; }

    // Of the final (non-1xx) head.
    int status() const { return m_status; }
    QByteArrayView reason() const;
    // The first field of that name (case-insensitive), or a null view.
    QByteArrayView header(QByteArrayView name) const;
    // The announced Content-Length, or -1.
    qint64 contentLength() const { return m_contentLength; }
    // Body bytes received so far (decoded from chunks).
    qint64 bodyReceived() const { return m_received; }
    qint64 bodyLimit() const { return m_limit; }
    bool isChunked() const { return m_mode == BodyMode::Chunked; }
    // Whether the connection may carry another request after this response.
    bool keepAlive() const { return m_keepAlive; }

    QByteArray takeBody();

private:
    enum class BodyMode
    {
        None,
        Length,
        Chunked,
        UntilClose
    };
    enum class ChunkState
    {
        Size,
        Data,
        DataEnd,
        Trailer
    };
    struct Field
    {
        qsizetype name;
        qsizetype nameLength;
        qsizetype value;
        qsizetype valueLength;
    };

    qsizetype feedHead(QByteArrayView data);
    bool parseHead();
    bool parseStatusLine(QByteArrayView line);
    bool parseFraming();
    qsizetype feedBody(QByteArrayView data);
    qsizetype feedChunked(QByteArrayView data);
    bool takeChunkSizeLine();
    bool appendBody(QByteArrayView bytes);
    void complete();
    void fail(Failure failure, const char *detail = "");

    State m_state = State::Head;
    Failure m_failure = Failure::None;
    const char *m_detail = "";
    bool m_receivedAny = false;

    QByteArray m_head;
    qsizetype m_scanned = 0;
    QVarLengthArray<Field, 24> m_fields;
    int m_status = 0;
    int m_minorVersion = 1;
    qsizetype m_reason = 0;
    qsizetype m_reasonLength = 0;

    BodyMode m_mode = BodyMode::None;
    bool m_keepAlive = false;
    qint64 m_contentLength = -1;
    qint64 m_limit = 0;
    qint64 m_received = 0;
    // Kept in pieces when the length is unknown: growing one array leaves
    // its outgrown copies in the heap, three times the cap at worst.
    QByteArray m_body;
    QList<QByteArray> m_pieces;

    ChunkState m_chunkState = ChunkState::Size;
    qint64 m_chunkLeft = 0;
    QByteArray m_line;
    qsizetype m_trailerBytes = 0;
};
