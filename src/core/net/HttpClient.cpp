#include "net/HttpClient.h"

#include "TarvexConfig.h"
#include "net/HttpConnection.h"
#include "net/HttpRequest.h"
#include "net/ZlibCodec.h"

#include <QMetaObject>

namespace {

constexpr int kMostRedirects = 10;

bool hasHeader(const QList<QPair<QByteArray, QByteArray>> &headers, QByteArrayView name)
{
    for (const auto &header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

// A line break in a name or value would start a header, or a request, of its own.
bool isSafeHeaderText(QByteArrayView text)
{
    return !text.contains('\r') && !text.contains('\n') && !text.contains('\0');
}

int defaultPort(const QUrl &url)
{
    return url.scheme() == u"https" ? 443 : 80;
}

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme() == b.scheme() && a.host() == b.host() &&
           a.port(defaultPort(a)) == b.port(defaultPort(b));
}

QByteArray hostHeader(const QUrl &url)
{
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':')) {
        host = '[' + host + ']';
    }
    if (url.port() != -1 && url.port() != defaultPort(url)) {
        host += ':' + QByteArray::number(url.port());
    }
    return host;
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

void deliverFailure(HttpRequest &request, HttpClient::Error &&error)
{
    auto handler = std::move(request.onFailure);
    request.onSuccess = nullptr;
    if (handler) {
        handler(error);
    }
}

void deliverSuccess(HttpRequest &request, const QByteArray &body)
{
    auto handler = std::move(request.onSuccess);
    request.onFailure = nullptr;
    if (handler) {
        handler(body);
    }
}

// Inflates what the server compressed for us and hands the body over.
void decodeAndDeliver(HttpRequest &request, const QByteArray &body, const QByteArray &encoding,
                      HttpClient::Error &&error)
{
    const QString url = request.url.toDisplayString();
    if (body.isEmpty() || encoding.isEmpty() || encoding == "identity") {
        deliverSuccess(request, body);
        return;
    }
    if (encoding != "gzip" && encoding != "x-gzip" && encoding != "deflate") {
        error.description = QStringLiteral("The reply from %1 uses an unsupported encoding: %2")
                                .arg(url, QString::fromLatin1(encoding));
        deliverFailure(request, std::move(error));
        return;
    }
    const ZlibCodec::Inflated inflated =
        ZlibCodec::inflate(body, request.bodyLimit, /*allowRawDeflate=*/encoding == "deflate");
    if (!inflated.data) {
        error.description =
            QStringLiteral("The reply from %1 cannot be read: %2").arg(url, inflated.error);
        deliverFailure(request, std::move(error));
        return;
    }
    deliverSuccess(request, *inflated.data);
}

} // namespace

HttpClient::HttpClient(const QUrl &baseUrl, QObject *parent)
    : QObject(parent)
    , m_baseUrl(baseUrl)
{
    // Paths resolve below the base, so it must end in "/".
    if (!m_baseUrl.path().endsWith(u'/')) {
        m_baseUrl.setPath(m_baseUrl.path() + u'/');
    }
}

HttpClient::~HttpClient()
{
    // A connection whose callback is running is on the stack below us (its
    // handler is destroying this client): it goes later, and silently.
    const auto connections = findChildren<HttpConnection *>(Qt::FindDirectChildrenOnly);
    for (HttpConnection *connection : connections) {
        connection->abandon();
        if (connection->isInCallback()) {
            connection->setParent(nullptr);
            connection->deleteLater();
        }
    }
}

void HttpClient::setDefaultHeader(const QByteArray &name, const QByteArray &value)
{
    m_headerBlock.clear();
    for (auto &header : m_headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
            header.second = value;
            return;
        }
    }
    m_headers.append({name, value});
}

QByteArray HttpClient::userAgent()
{
    return QByteArrayLiteral("Tarvex/" TARVEX_VERSION);
}

const QByteArray &HttpClient::headerBlock()
{
    if (!m_headerBlock.isEmpty()) {
        return m_headerBlock;
    }
    QByteArray block;
    if (!hasHeader(m_headers, "Host")) {
        block += "Host: " + hostHeader(m_baseUrl) + "\r\n";
    }
    for (const auto &[name, value] : std::as_const(m_headers)) {
        if (isSafeHeaderText(name) && isSafeHeaderText(value)) {
            block += name + ": " + value + "\r\n";
        }
    }
    // We inflate ourselves, with a cap: only what ZlibCodec reads.
    if (!hasHeader(m_headers, "Accept-Encoding")) {
        block += "Accept-Encoding: gzip, deflate\r\n";
    }
    if (!hasHeader(m_headers, "User-Agent")) {
        block += "User-Agent: " + userAgent() + "\r\n";
    }
    m_headerBlock = block;
    return m_headerBlock;
}

void HttpClient::get(const QString &path, SuccessHandler onSuccess, FailureHandler onFailure)
{
    HttpRequest request;
    request.url = m_baseUrl.resolved(QUrl(path));
    request.onSuccess = std::move(onSuccess);
    request.onFailure = std::move(onFailure);
    request.deadline = QDeadlineTimer(m_deadline);
    request.deadlineLength = m_deadline;
    request.bodyLimit = m_bodyLimit;

    const QString scheme = request.url.scheme();
    if ((scheme != u"http" && scheme != u"https") || !sameOrigin(request.url, m_baseUrl)) {
        // Our connections and headers are the base's; the handler still runs
        // from the event loop, as for any other failure.
        QMetaObject::invokeMethod(
            this,
            [request = std::move(request)]() mutable {
                Error error;
                error.description =
                    QStringLiteral("The address %1 is not an http or https address of the "
                                   "client's server")
                        .arg(request.url.toDisplayString());
                deliverFailure(request, std::move(error));
            },
            Qt::QueuedConnection);
        return;
    }
    dispatch(std::move(request), /*fresh=*/false);
}

void HttpClient::dispatch(HttpRequest &&request, bool fresh)
{
    HttpConnection *connection = nullptr;
    while (!fresh && !connection && !m_idle.isEmpty()) {
        HttpConnection *kept = m_idle.takeLast();
        if (kept->isIdleAndOpen()) {
            connection = kept;
        } else {
            discard(kept);
        }
    }
    if (!connection) {
        connection = new HttpConnection(
            m_baseUrl, [this](HttpConnection *finished) { connectionFinished(finished); }, this);
    }
    connection->send(std::move(request), headerBlock());
}

void HttpClient::release(HttpConnection *connection)
{
    if (m_idle.size() < kMostIdle && connection->isReusable()) {
        m_idle.append(connection);
    } else {
        discard(connection);
    }
}

void HttpClient::discard(HttpConnection *connection)
{
    m_idle.removeOne(connection);
    connection->close();
    // Later: this may run inside the connection's own socket signal.
    connection->deleteLater();
}

void HttpClient::connectionFinished(HttpConnection *connection)
{
    HttpRequest request = connection->takeRequest();
    const HttpResponseParser &response = connection->response();
    Error error;
    error.status = response.status();
    error.retryAfter = response.header("Retry-After").toByteArray();

    switch (connection->outcome()) {
    case HttpConnection::Outcome::ClosedUnused:
        error.description = connection->errorText();
        discard(connection);
        if (!request.retried) {
            request.retried = true;
            dispatch(std::move(request), /*fresh=*/true);
            return;
        }
        deliverFailure(request, std::move(error));
        return;
    case HttpConnection::Outcome::Failed:
        error.description = connection->errorText();
        discard(connection);
        deliverFailure(request, std::move(error));
        return;
    case HttpConnection::Outcome::Response:
        break;
    }

    const int status = response.status();
    if (isRedirect(status) && !response.header("Location").isNull()) {
        followRedirect(connection, std::move(request));
        return;
    }
    // Copied now: a handler's next get() may reuse the connection and its parser.
    const QByteArray body = connection->takeBody();
    const QByteArray encoding = response.header("Content-Encoding").toByteArray().toLower();
    const QByteArray reason = response.reason().toByteArray();
    release(connection);
    if (status < 200 || status > 299) {
        error.description =
            QStringLiteral("Error transferring %1 - server replied: %2")
                .arg(request.url.toDisplayString(),
                     reason.isEmpty() ? QString::number(status) : QString::fromLatin1(reason));
        error.body = body;
        deliverFailure(request, std::move(error));
        return;
    }
    decodeAndDeliver(request, body, encoding, std::move(error));
}

void HttpClient::followRedirect(HttpConnection *connection, HttpRequest &&request)
{
    const HttpResponseParser &response = connection->response();
    const QUrl target = request.url.resolved(
        QUrl::fromEncoded(response.header("Location").toByteArray(), QUrl::TolerantMode));
    Error error;
    error.status = response.status();
    error.retryAfter = response.header("Retry-After").toByteArray();
    release(connection);

    const QString url = request.url.toDisplayString();
    if (!target.isValid()) {
        error.description =
            QStringLiteral("The reply from %1 redirects to no valid address").arg(url);
    } else if (!sameOrigin(target, request.url)) {
        // Another host would get our headers and could answer for the server.
        error.description =
            QStringLiteral("The reply from %1 redirects to another server, which is not followed")
                .arg(url);
    } else if (request.redirects >= kMostRedirects) {
        error.description = QStringLiteral("The request to %1 was redirected more than %2 times")
                                .arg(url)
                                .arg(kMostRedirects);
    }
    if (!error.description.isEmpty()) {
        deliverFailure(request, std::move(error));
        return;
    }
    request.url = target;
    ++request.redirects;
    dispatch(std::move(request), /*fresh=*/false);
}
