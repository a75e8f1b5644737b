#include "net/HttpClient.h"

#include "TarvexConfig.h"
#include "net/CurlMulti.h"
#include "net/HttpBaseUrl.h"
#include "net/HttpTransfer.h"
#include "net/ZlibCodec.h"

#include <QFile>
#include <QMetaObject>
#include <curl/curl.h>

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

// A line break in a name or value would start a header, or a request, of its
// own; a colon or blank in a name would make it another header.
bool isSafeHeader(QByteArrayView name, QByteArrayView value)
{
    const auto breaks = [](QByteArrayView text) {
        return text.contains('\r') || text.contains('\n') || text.contains('\0');
    };
    return !name.isEmpty() && !breaks(name) && !breaks(value) && !name.contains(':') &&
           !name.contains(' ') && !name.contains(';');
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

void deliverSuccess(std::unique_ptr<HttpTransfer> transfer, const QByteArray &body)
{
    auto handler = std::move(transfer->onSuccess);
    transfer.reset();
    if (handler) {
        handler(body);
    }
}

void deliverFailure(std::unique_ptr<HttpTransfer> transfer, const HttpClient::Error &error)
{
    auto handler = std::move(transfer->onFailure);
    transfer.reset();
    if (handler) {
        handler(error);
    }
}

// Inflates what the server compressed for us and hands the body over.
void decodeAndDeliver(std::unique_ptr<HttpTransfer> transfer, const QByteArray &body,
                      const QByteArray &encoding, qint64 limit, HttpClient::Error &&error)
{
    if (body.isEmpty() || encoding.isEmpty() || encoding == "identity") {
        deliverSuccess(std::move(transfer), body);
        return;
    }
    if (encoding != "gzip" && encoding != "x-gzip" && encoding != "deflate") {
        error.description = QStringLiteral("The reply from %1 uses an unsupported encoding: %2")
                                .arg(transfer->urlText(), QString::fromLatin1(encoding));
        deliverFailure(std::move(transfer), error);
        return;
    }
    const ZlibCodec::Inflated inflated =
        ZlibCodec::inflate(body, limit, /*allowRawDeflate=*/encoding == "deflate");
    if (!inflated.data) {
        error.description = QStringLiteral("The reply from %1 cannot be read: %2")
                                .arg(transfer->urlText(), inflated.error);
        deliverFailure(std::move(transfer), error);
        return;
    }
    deliverSuccess(std::move(transfer), *inflated.data);
}

} // namespace

HttpClient::HttpClient(const QUrl &baseUrl, QObject *parent)
    : QObject(parent)
    , m_baseUrl(baseUrl)
    , m_multi(std::make_unique<CurlMulti>(
          kMostIdle, [this](CURL *easy, CURLcode result) { transferFinished(easy, int(result)); }))
{
    if (const std::optional<HttpBaseUrl> base = HttpBaseUrl::parse(baseUrl)) {
        m_http = base->http;
        m_socketPath = QFile::encodeName(base->socketPath);
        m_origin = originOf(m_http.toEncoded());
        if (m_socketPath.isEmpty()) {
            m_baseUrl = m_http;
        }
    }
}

HttpClient::~HttpClient()
{
    // No handler runs any more; the connections close with the multi handle.
    for (auto &[easy, transfer] : m_transfers) {
        m_multi->remove(easy);
        curl_easy_cleanup(easy);
    }
    m_transfers.clear();
    for (void *easy : m_idleHandles) {
        curl_easy_cleanup(easy);
    }
    m_multi.reset();
}

void HttpClient::setDefaultHeader(const QByteArray &name, const QByteArray &value)
{
    m_headerList.reset();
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

const std::shared_ptr<curl_slist> &HttpClient::headerList()
{
    if (m_headerList) {
        return m_headerList;
    }
    curl_slist *list = nullptr;
    const auto add = [&list](const QByteArray &line) {
        if (curl_slist *longer = curl_slist_append(list, line.constData())) {
            list = longer;
        }
    };
    // libcurl writes Host first, then Accept unless told not to, then these
    // lines in order; the value-less form ("Name;") sends an empty value.
    if (!hasHeader(m_headers, "Accept")) {
        add("Accept:");
    }
    for (const auto &[name, value] : std::as_const(m_headers)) {
        if (isSafeHeader(name, value)) {
            add(value.isEmpty() ? QByteArray(name + ';') : QByteArray(name + ": " + value));
        }
    }
    // We inflate ourselves, with a cap: only what ZlibCodec reads.
    if (!hasHeader(m_headers, "Accept-Encoding")) {
        add("Accept-Encoding: gzip, deflate");
    }
    if (!hasHeader(m_headers, "User-Agent")) {
        add("User-Agent: " + userAgent());
    }
    m_headerList = std::shared_ptr<curl_slist>(list, &curl_slist_free_all);
    return m_headerList;
}

std::shared_ptr<Curl_URL> HttpClient::parsed(const QByteArray &url)
{
    std::shared_ptr<CURLU> parsed(curl_url(), &curl_url_cleanup);
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.constData(), 0) != CURLUE_OK) {
        return {};
    }
    return parsed;
}

std::optional<HttpClient::Origin> HttpClient::originOf(CURLU *url)
{
    if (!url) {
        return std::nullopt;
    }
    const auto part = [url](CURLUPart which, unsigned int flags) {
        char *text = nullptr;
        QByteArray value;
        if (curl_url_get(url, which, &text, flags) == CURLUE_OK) {
            value = QByteArray(text).toLower();
        }
        curl_free(text);
        return value;
    };
    Origin origin{part(CURLUPART_SCHEME, 0), part(CURLUPART_HOST, 0),
                  part(CURLUPART_PORT, CURLU_DEFAULT_PORT)};
    if (origin.scheme != "http" && origin.scheme != "https") {
        return std::nullopt;
    }
    return origin;
}

std::optional<HttpClient::Origin> HttpClient::originOf(const QByteArray &url)
{
    return originOf(parsed(url).get());
}

HttpClient::CheckedUrl HttpClient::checkedUrl(const QString &path)
{
    const auto known = m_checkedUrls.constFind(path);
    if (known != m_checkedUrls.cend()) {
        return *known;
    }
    CheckedUrl checked{m_http.resolved(QUrl(path)).toEncoded(), {}};
    checked.parsed = parsed(checked.url);
    if (!m_origin || originOf(checked.parsed.get()) != m_origin) {
        return {};
    }
    if (m_checkedUrls.size() >= 64) {
        // A transfer on its way keeps its own share of its parsed address.
        m_checkedUrls.clear();
    }
    m_checkedUrls.insert(path, checked);
    return checked;
}

void HttpClient::get(const QString &path, SuccessHandler onSuccess, FailureHandler onFailure)
{
    const CheckedUrl checked = checkedUrl(path);
    if (checked.url.isEmpty()) {
        // Our headers are for the base's server only.
        failLater(QStringLiteral("The address %1 is not an http or https address of the client's "
                                 "server")
                      .arg(m_origin ? m_http.resolved(QUrl(path)).toDisplayString()
                                    : m_baseUrl.toDisplayString()),
                  std::move(onFailure));
        return;
    }
    CURL *easy = nullptr;
    if (!m_idleHandles.empty()) {
        easy = m_idleHandles.back();
        m_idleHandles.pop_back();
    } else {
        easy = curl_easy_init();
        if (easy) {
            HttpTransfer::configure(easy, m_socketPath);
        }
    }
    auto transfer = std::make_unique<HttpTransfer>(easy, std::move(onSuccess), std::move(onFailure),
                                                   m_deadline, m_bodyLimit);
    HttpTransfer &started = *transfer;
    m_transfers.emplace(easy, std::move(transfer));
    startHop(started, checked, /*freshConnection=*/false);
}

void HttpClient::failLater(const QString &description, FailureHandler onFailure)
{
    // Every handler runs from the event loop, never inside get().
    QMetaObject::invokeMethod(
        this,
        [description, onFailure = std::move(onFailure)] {
            if (onFailure) {
                onFailure(Error{description, 0, {}, {}});
            }
        },
        Qt::QueuedConnection);
}

void HttpClient::startHop(HttpTransfer &transfer, const CheckedUrl &url, bool freshConnection)
{
    transfer.prepare({url.url, url.parsed, headerList(), m_socketPath, freshConnection});
    if (!m_multi->add(transfer.easy())) {
        std::unique_ptr<HttpTransfer> refused = release(transfer.easy());
        failLater(QStringLiteral("The request to %1 could not be started").arg(refused->urlText()),
                  std::move(refused->onFailure));
    }
}

std::unique_ptr<HttpTransfer> HttpClient::release(void *easy)
{
    const auto found = m_transfers.find(easy);
    std::unique_ptr<HttpTransfer> transfer = std::move(found->second);
    m_transfers.erase(found);
    // Kept configured for the next request, which sets only its own options;
    // one that libcurl retried on is not kept, so that its count of retries
    // starts again at 0 with a new handle.
    transfer->detach();
    if (!transfer->handleRetried() && m_idleHandles.size() < size_t(kMostIdle)) {
        m_idleHandles.push_back(easy);
    } else {
        curl_easy_cleanup(easy);
    }
    return transfer;
}

void HttpClient::fail(void *easy, Error &&error)
{
    deliverFailure(release(easy), error);
}

void HttpClient::transferFinished(void *easy, int code)
{
    const auto result = CURLcode(code);
    HttpTransfer &transfer = *m_transfers.at(easy);
    Error error;
    error.status = transfer.status();
    error.retryAfter = transfer.header("Retry-After");

    if (result != CURLE_OK) {
        if (transfer.stoppedOnAKeptConnection() && !transfer.retried) {
            // libcurl's own retry found another kept connection: take a new one.
            transfer.retried = true;
            startHop(transfer, {transfer.url(), transfer.parsedUrl()}, /*freshConnection=*/true);
            return;
        }
        error.description = transfer.describeFailure(result);
        fail(easy, std::move(error));
        return;
    }

    if (!transfer.headComplete()) {
        error.description = QStringLiteral("The connection to %1 closed in the middle of the reply")
                                .arg(transfer.urlText());
        fail(easy, std::move(error));
        return;
    }
    const int status = error.status;
    if (isRedirect(status) && !transfer.header("Location").isNull()) {
        followRedirect(transfer);
        return;
    }
    const QByteArray body = transfer.takeBody();
    const QByteArray encoding = transfer.header("Content-Encoding").trimmed().toLower();
    const QByteArray reason = transfer.reason();
    std::unique_ptr<HttpTransfer> done = release(easy);
    if (status < 200 || status > 299) {
        error.description =
            QStringLiteral("Error transferring %1 - server replied: %2")
                .arg(done->urlText(),
                     reason.isEmpty() ? QString::number(status) : QString::fromLatin1(reason));
        error.body = body;
        deliverFailure(std::move(done), error);
        return;
    }
    decodeAndDeliver(std::move(done), body, encoding, m_bodyLimit, std::move(error));
}

void HttpClient::followRedirect(HttpTransfer &transfer)
{
    const QByteArray target = transfer.redirectTarget();
    const std::shared_ptr<CURLU> targetParsed = target.isEmpty() ? nullptr : parsed(target);
    Error error;
    error.status = transfer.status();
    error.retryAfter = transfer.header("Retry-After");

    const QString url = transfer.urlText();
    if (target.isEmpty()) {
        error.description =
            QStringLiteral("The reply from %1 redirects to no valid address").arg(url);
    } else if (originOf(targetParsed.get()) != m_origin) {
        // Another host would get our headers and could answer for the server.
        error.description =
            QStringLiteral("The reply from %1 redirects to another server, which is not followed")
                .arg(url);
    } else if (transfer.redirects >= kMostRedirects) {
        error.description = QStringLiteral("The request to %1 was redirected more than %2 times")
                                .arg(url)
                                .arg(kMostRedirects);
    }
    if (!error.description.isEmpty()) {
        fail(transfer.easy(), std::move(error));
        return;
    }
    ++transfer.redirects;
    transfer.retried = false;
    startHop(transfer, {target, targetParsed}, /*freshConnection=*/false);
}
