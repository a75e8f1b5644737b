#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class CurlMulti;
class HttpTransfer;
struct curl_slist;
struct Curl_URL;

// A thin GET client bound to one base URL (http, https, or a unix domain
// socket: see HttpBaseUrl), with default headers sent in the order they were
// set. Exactly one of the two handlers runs, on the thread that owns the
// client (none once the client is destroyed). 2xx is success, whatever the
// content type. gzip and deflate bodies are inflated here; a body past the
// cap, a truncated body and a request past the deadline fail. Redirects are
// followed only to the same scheme, host and port, at most ten.
//
// libcurl does the HTTP, on its multi interface driven by the owner thread's
// event loop: it keeps up to kMostIdle idle connections for the next requests
// (a poller asks several paths at once), takes proxies from the environment
// as curl does, verifies TLS against the system's store (or CURL_CA_BUNDLE,
// SSL_CERT_FILE), and asks a GET again once, on a fresh connection, when a
// kept connection closed before answering.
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

    // A base URL that HttpBaseUrl does not read fails every request.
    explicit HttpClient(const QUrl &baseUrl, QObject *parent = nullptr);
    ~HttpClient() override;

    QUrl baseUrl() const { return m_baseUrl; }

    // Setting a name again replaces its value and keeps its place.
    void setDefaultHeader(const QByteArray &name, const QByteArray &value);
    QList<QPair<QByteArray, QByteArray>> defaultHeaders() const { return m_headers; }

    // Wall-clock limit for a whole request, connection to last byte, every
    // redirect included.
    void setDeadline(std::chrono::milliseconds deadline) { m_deadline = deadline; }
    // Cap on the body, both as received and after inflating.
    void setBodyLimit(qint64 bytes) { m_bodyLimit = bytes; }

    // "Tarvex/<version>", sent unless a default header names another.
    static QByteArray userAgent();

    void get(const QString &path, SuccessHandler onSuccess, FailureHandler onFailure);

private:
    struct Origin
    {
        QByteArray scheme;
        QByteArray host;
        QByteArray port;
        bool operator==(const Origin &) const = default;
    };
    // An address as libcurl reads it, which is what it will connect to;
    // null when it reads none.
    static std::shared_ptr<Curl_URL> parsed(const QByteArray &url);
    static std::optional<Origin> originOf(Curl_URL *url);
    static std::optional<Origin> originOf(const QByteArray &url);

    struct CheckedUrl
    {
        QByteArray url;
        // Handed to libcurl as it is, so that it does not parse it again.
        std::shared_ptr<Curl_URL> parsed;
    };
    // The address of a path, checked: nothing when it is not the base's server.
    CheckedUrl checkedUrl(const QString &path);
    void startHop(HttpTransfer &transfer, const CheckedUrl &url, bool freshConnection);
    void transferFinished(void *easy, int result);
    void followRedirect(HttpTransfer &transfer);
    void fail(void *easy, Error &&error);
    // The transfer leaves the client; its handle is kept for the next one.
    std::unique_ptr<HttpTransfer> release(void *easy);
    void failLater(const QString &description, FailureHandler onFailure);
    const std::shared_ptr<curl_slist> &headerList();

    QUrl m_baseUrl;
    QUrl m_http; // what paths resolve against
    QByteArray m_socketPath;
    std::optional<Origin> m_origin;
    QHash<QString, CheckedUrl> m_checkedUrls; // the paths asked for, a poller's few
    QList<QPair<QByteArray, QByteArray>> m_headers;
    std::shared_ptr<curl_slist> m_headerList; // every header line, made once
    std::chrono::milliseconds m_deadline = kDefaultDeadline;
    qint64 m_bodyLimit = kDefaultBodyLimit;

    static constexpr long kMostIdle = 6;
    std::unique_ptr<CurlMulti> m_multi;
    std::unordered_map<void *, std::unique_ptr<HttpTransfer>> m_transfers;
    std::vector<void *> m_idleHandles;
};
