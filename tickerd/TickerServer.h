#pragma once

#include "ListeningSocket.h"
#include "documents/TickerDocumentSource.h"
#include "history/HistoryEndpoint.h"

#include <QByteArray>
#include <QHostAddress>
#include <QMutex>
#include <QObject>
#include <QString>
#include <atomic>
#include <memory>
#include <vector>

class ConnectionGate;
struct MHD_Connection;
struct MHD_Daemon;
struct MHD_Response;

// The ticker server's HTTP side: answers GET (and HEAD) /get_user_tickers
// with whatever its document source holds now, gzip-compressed when the
// client accepts it, with an ETag (304 for a matching If-None-Match) and the
// source's caching rule; with a history, /history the same way (400 for
// parameters it refuses); 404 for other paths, 405 for other methods; one log
// line per request. libmicrohttpd serves the requests on its own thread, a
// ConnectionGate decides which connections get in.
class TickerServer : public QObject
{
    Q_OBJECT

public:
    static constexpr auto kPath = "/get_user_tickers";
    // Larger request heads are refused with 431.
    static constexpr int kMaxRequestHead = 16 * 1024;

    struct Limits
    {
        int maxConnections = 4096;
        int maxConnectionsPerAddress = 2048;
        // A connection idle this long is closed...
        int idleTimeoutSeconds = 5;
        // ...and so is one that has not completed a request head this long
        // after it opened or after its last answer.
        int headerTimeoutMs = 5000;
        // Threads serving requests; 0: one per core, up to four.
        int threads = 0;
    };

    // `source` must outlive the server; it is asked from the server's thread.
    explicit TickerServer(TickerDocumentSource &source, QObject *parent = nullptr);
    ~TickerServer() override;

    // Before listening. Connections are also kept below the process's descriptor limit.
    void setLimits(const Limits &limits) { m_limits = limits; }
    // Off in tests that want a quiet log.
    void setLogging(bool on) { m_logging = on; }
    // Before listening: serves /history from `history` (which must outlive
    // the server); without one that path is 404, as on a server that keeps none.
    void setHistory(HistoryEndpoint *history) { m_history = history; }

    // The port listened on (the chosen one for port 0), or 0 on failure.
    quint16 listen(const QHostAddress &address, quint16 port);
    // Listens on a unix socket at `path` (see ListeningSocket::openUnix),
    // removed again when the server stops.
    bool listenOnPath(const QString &path);
    // Serves on a listening TCP or unix socket opened elsewhere (the service
    // manager's); takes it over, and leaves a unix socket's file to its opener.
    bool listenOnDescriptor(int fd);
    QHostAddress serverAddress() const { return m_address; }
    quint16 serverPort() const { return m_port; }
    // A unix socket's path; empty on TCP.
    QString serverPath() const { return m_path; }
    // Where clients reach the server: "http://127.0.0.1:8642/" or "unix:/run/user/1000/...".
    QString baseUrl() const;
    QString errorString() const { return m_error; }

    // The port of the program's default base URL.
    static quint16 defaultPort();
    // Whether an Accept-Encoding value allows a gzip body.
    static bool acceptsGzip(const QByteArray &acceptEncoding);
    // Whether an If-None-Match value names `etag` (weak comparison, or "*").
    static bool matchesEtag(const QByteArray &ifNoneMatch, const QByteArray &etag);

Q_SIGNALS:
    // Delivered on the server object's thread.
    void served(const QString &logLine);

private:
    struct Representation;
    struct CachedDocument;
    struct CachedHistory;

    bool start(int listenFd);
    void stop();
    // The answer to a request that is not served: 1 queued, 0 failed; -1 when it is served.
    int refuse(MHD_Connection *connection, const char *url, const char *method);
    int serve(MHD_Connection *connection, const char *url, const char *method);
    std::shared_ptr<const Representation> representation(bool gzip);
    static std::shared_ptr<Representation> represent(const QByteArray &json, QByteArray etag,
                                                     int maxAgeSeconds, bool gzip, int level = 6);
    // The same for a body already encoded (gzip when `gzip`).
    static std::shared_ptr<Representation> respond(QByteArray body, const QByteArray &etag,
                                                   int maxAgeSeconds, bool gzip);
    int serveHistory(MHD_Connection *connection, const char *url, const char *method);
    std::shared_ptr<const Representation> historyRepresentation(const HistoryEndpoint::Query &query,
                                                                bool gzip);
    int answer(MHD_Connection *connection, const char *url, const char *method, bool gzip,
               const std::shared_ptr<const Representation> &chosen);
    void log(MHD_Connection *connection, const char *method, const char *url, int status,
             qsizetype bodySize, bool gzip);

    // libmicrohttpd's callbacks.
    struct Callbacks;

    TickerDocumentSource &m_source;
    Limits m_limits;
    std::atomic<bool> m_logging = true;
    QHostAddress m_address;
    quint16 m_port = 0;
    QString m_path;
    ListeningSocket::UnixPath m_ownPath; // a unix socket this server made
    QString m_error;

    std::vector<MHD_Daemon *> m_daemons;
    size_t m_nextDaemon = 0; // the gate's thread hands connections round
    std::unique_ptr<ConnectionGate> m_gate;

    QMutex m_cacheMutex;
    std::unique_ptr<CachedDocument> m_cache;

    HistoryEndpoint *m_history = nullptr;
    // Names this process's history answers in their ETags: a restarted
    // server's version numbers start again.
    const QByteArray m_historyEpoch;
    std::unique_ptr<CachedHistory> m_historyCache; // under m_cacheMutex
};
