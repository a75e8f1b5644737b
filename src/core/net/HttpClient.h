#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>

class HttpConnection;
struct HttpRequest;

// A thin GET client bound to one base URL, with default headers sent in the
// order they were set. Exactly one of the two handlers runs, on the thread
// that owns the client (none once the client is destroyed). 2xx is success,
// whatever the content type. gzip and deflate bodies are inflated here; a
// body past the cap, a truncated body and a request past the deadline fail.
// Redirects are followed only to the same scheme, host and port. HTTP/1.1
// runs on the owner's thread; up to kMostIdle idle connections are kept for
// the next requests (a poller asks several paths at once), and a kept
// connection the server closed before answering is asked again once on a
// fresh one.
class HttpClient : public QObject
{
    Q_OBJECT

public:
    struct Error
    {
        QString description;
        int status = 0;        // the HTTP status, 0 when no reply came
        QByteArray retryAfter; // the reply's Retry-After header, as sent
        QByteArray body;       // a reply outside 2xx: its body (the server's own words)
    };
    using SuccessHandler = std::function<void(const QByteArray &body)>;
    using FailureHandler = std::function<void(const Error &error)>;

    static constexpr qint64 kDefaultBodyLimit = 16 * 1024 * 1024;
    static constexpr std::chrono::milliseconds kDefaultDeadline{30000};
    // What Qt may hold of a reply before we take it.
    static constexpr qint64 kReadBufferSize = 256 * 1024;

    explicit HttpClient(const QUrl &baseUrl, QObject *parent = nullptr);
    ~HttpClient() override;

    QUrl baseUrl() const { return m_baseUrl; }

    // Setting a name again replaces its value and keeps its place.
    void setDefaultHeader(const QByteArray &name, const QByteArray &value);
    QList<QPair<QByteArray, QByteArray>> defaultHeaders() const { return m_headers; }

    // Wall-clock limit for a whole request, connection to last byte.
    void setDeadline(std::chrono::milliseconds deadline) { m_deadline = deadline; }
    // Cap on the body, both as received and after inflating.
    void setBodyLimit(qint64 bytes) { m_bodyLimit = bytes; }

    // "Tarvex/<version>", sent unless a default header names another.
    static QByteArray userAgent();

    void get(const QString &path, SuccessHandler onSuccess, FailureHandler onFailure);

private:
    // On the connection used last of the idle ones, unless `fresh` or there is none.
    void dispatch(HttpRequest &&request, bool fresh);
    void connectionFinished(HttpConnection *connection);
    void followRedirect(HttpConnection *connection, HttpRequest &&request);
    // Kept idle for a next request if it can carry one and fewer than kMostIdle are kept.
    void release(HttpConnection *connection);
    void discard(HttpConnection *connection);
    const QByteArray &headerBlock();

    QUrl m_baseUrl;
    QList<QPair<QByteArray, QByteArray>> m_headers;
    std::chrono::milliseconds m_deadline = kDefaultDeadline;
    qint64 m_bodyLimit = kDefaultBodyLimit;
    // Every header line but the request line, joined once.
    QByteArray m_headerBlock;
    static constexpr qsizetype kMostIdle = 6;
    QList<HttpConnection *> m_idle; // the one released last at the end
};
