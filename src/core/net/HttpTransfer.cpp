#include "net/HttpTransfer.h"

#include <QFile>
#include <QUrl>
#include <curl/header.h>

namespace {

// A head past this is no reply we want; libcurl's own limit is far above.
constexpr qint64 kHeadLimit = 64 * 1024;

// What the handle verifies against when the environment names nothing:
// libcurl's built-in store, as a new handle reports it.
struct DefaultTrustStore
{
    QByteArray file;
    QByteArray directory;
};

const DefaultTrustStore &defaultTrustStore(CURL *fresh)
{
    static const DefaultTrustStore store = [fresh] {
        char *file = nullptr;
        char *directory = nullptr;
        curl_easy_getinfo(fresh, CURLINFO_CAINFO, &file);
        curl_easy_getinfo(fresh, CURLINFO_CAPATH, &directory);
        return DefaultTrustStore{file ? QByteArray(file) : QByteArray(),
                                 directory ? QByteArray(directory) : QByteArray()};
    }();
    return store;
}

const char *orNull(const QByteArray &text)
{
    return text.isEmpty() ? nullptr : text.constData();
}

// A private trust store where the environment names one, read as the curl
// tool reads it: CURL_CA_BUNDLE, else SSL_CERT_DIR and SSL_CERT_FILE; else the
// built-in one. Read at every request, as curl reads it at every run; the
// handle keeps the last request's, so both are always set.
void setTrustStore(CURL *easy)
{
    const DefaultTrustStore &builtIn = defaultTrustStore(easy);
    const QByteArray bundle = qgetenv("CURL_CA_BUNDLE");
    if (!bundle.isEmpty()) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, bundle.constData());
        curl_easy_setopt(easy, CURLOPT_CAPATH, orNull(builtIn.directory));
        return;
    }
    const QByteArray directory = qgetenv("SSL_CERT_DIR");
    curl_easy_setopt(easy, CURLOPT_CAPATH,
                     orNull(directory.isEmpty() ? builtIn.directory : directory));
    const QByteArray file = qgetenv("SSL_CERT_FILE");
    curl_easy_setopt(easy, CURLOPT_CAINFO, orNull(file.isEmpty() ? builtIn.file : file));
}

// "HTTP/1.1 500 Internal Server Error\r\n": the words after the code.
QByteArray reasonOf(QByteArrayView statusLine)
{
    const qsizetype code = statusLine.indexOf(' ');
    const qsizetype reason = code < 0 ? -1 : statusLine.indexOf(' ', code + 1);
    return reason < 0 ? QByteArray() : statusLine.sliced(reason + 1).trimmed().toByteArray();
}

bool isBodiless(int status)
{
    return status == 204 || status == 304;
}

} // namespace

HttpTransfer::HttpTransfer(CURL *easy, HttpClient::SuccessHandler onSuccess,
                           HttpClient::FailureHandler onFailure, std::chrono::milliseconds deadline,
                           qint64 bodyLimit)
    : onSuccess(std::move(onSuccess))
    , onFailure(std::move(onFailure))
    , m_easy(easy)
    , m_deadline(deadline)
    , m_deadlineLength(deadline)
    , m_bodyLimit(bodyLimit)
{}

void HttpTransfer::prepare(const Hop &hop)
{
    m_url = hop.url;
    m_parsedUrl = hop.parsed;
    m_socketPath = hop.socketPath;
    m_headers = hop.headers;
    m_errorText[0] = '\0';
    m_refusal = Refusal::None;
    m_headBytes = 0;
    m_headComplete = false;
    m_reason.clear();
    m_announced = -1;
    m_received = 0;
    m_body.clear();
    m_pieces.clear();
    m_attempts = 0;
    m_socketsOpened = 0;
    m_socketsAtLastAttempt = 0;

    CURL *easy = m_easy;
    // The parsed address where there is one; libcurl takes the text only
    // when it has none (and it keeps the last request's unless told so).
    curl_easy_setopt(easy, CURLOPT_URL, m_parsedUrl ? nullptr : hop.url.constData());
    curl_easy_setopt(easy, CURLOPT_CURLU, m_parsedUrl.get());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, m_headers.get());
    curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, long(hop.freshConnection));
    // Whatever is left of the one deadline of the request: at least a moment,
    // so that an exhausted one fails as a time-out too.
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS,
                     long(qBound(qint64(1), m_deadline.remainingTime(), qint64(LONG_MAX))));
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, m_errorText);
    handCallbacksTo(easy, this);
    setTrustStore(easy);
}

void HttpTransfer::configure(CURL *easy, const QByteArray &socketPath)
{
    // Read before anything is set: the built-in trust store.
    defaultTrustStore(easy);
    if (!socketPath.isEmpty()) {
        curl_easy_setopt(easy, CURLOPT_UNIX_SOCKET_PATH, socketPath.constData());
    }
    // HTTP/1.1 as the headers are written, and nothing but http(s).
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are the client's to check, one by one.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // A proxy's answer to CONNECT is not the server's reply.
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HttpTransfer::onHeader);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HttpTransfer::onBody);
    curl_easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, &HttpTransfer::onSocketOpened);
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &HttpTransfer::onRequestReady);
}

void HttpTransfer::detach()
{
    curl_easy_setopt(m_easy, CURLOPT_CURLU, nullptr);
    curl_easy_setopt(m_easy, CURLOPT_ERRORBUFFER, nullptr);
    handCallbacksTo(m_easy, nullptr);
}

void HttpTransfer::handCallbacksTo(CURL *easy, HttpTransfer *transfer)
{
    curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer);
    curl_easy_setopt(easy, CURLOPT_SOCKOPTDATA, transfer);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, transfer);
}

QString HttpTransfer::urlText() const
{
    const QUrl url = QUrl::fromEncoded(m_url);
    if (m_socketPath.isEmpty()) {
        return url.toDisplayString();
    }
    // Over a socket "localhost" says nothing: name the socket, in the form
    // the base address is written in.
    return u"unix:" + QFile::decodeName(m_socketPath) + u':' +
           url.toDisplayString(QUrl::RemoveScheme | QUrl::RemoveAuthority);
}

int HttpTransfer::status() const
{
    long status = 0;
    curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &status);
    return int(status);
}

QByteArray HttpTransfer::header(const char *name) const
{
    curl_header *field = nullptr;
    if (curl_easy_header(m_easy, name, 0, CURLH_HEADER, -1, &field) != CURLHE_OK) {
        return {};
    }
    return QByteArray(field->value);
}

QByteArray HttpTransfer::redirectTarget() const
{
    char *target = nullptr;
    curl_easy_getinfo(m_easy, CURLINFO_REDIRECT_URL, &target);
    return target ? QByteArray(target) : QByteArray();
}

QByteArray HttpTransfer::takeBody()
{
    if (!m_pieces.isEmpty()) {
        m_body.reserve(m_received);
        for (const QByteArray &piece : std::as_const(m_pieces)) {
            m_body.append(piece);
        }
        m_pieces.clear();
    }
    return std::exchange(m_body, QByteArray());
}

size_t HttpTransfer::onHeader(char *data, size_t size, size_t count, void *self)
{
    auto *transfer = static_cast<HttpTransfer *>(self);
    const size_t length = size * count;
    const QByteArrayView line(data, qsizetype(length));
    if (line.startsWith("HTTP/")) {
        // A new head: an interim one came before, or this is a retry's.
        transfer->m_headBytes = 0;
        transfer->m_headComplete = false;
        transfer->m_reason = reasonOf(line);
    }
    transfer->m_headBytes += qint64(length);
    if (transfer->m_headBytes > kHeadLimit) {
        transfer->m_refusal = Refusal::HeadTooLarge;
        return 0;
    }
    if (line == "\r\n" || line == "\n") {
        if (!transfer->headAccepted()) {
            return 0;
        }
        transfer->m_headComplete = transfer->status() >= 200;
    }
    return length;
}

// At the end of a head, with its fields in libcurl's store.
bool HttpTransfer::headAccepted()
{
    const int code = status();
    if (code < 200 || isBodiless(code)) {
        return true;
    }
    // libcurl reads the first number of the first field; the reply is only
    // what we expect if every length it states is the same.
    QByteArray length;
    curl_header *field = nullptr;
    for (size_t index = 0;
         curl_easy_header(m_easy, "Content-Length", index, CURLH_HEADER, -1, &field) == CURLHE_OK;
         ++index) {
        for (const QByteArray &part : QByteArray(field->value).split(',')) {
            const QByteArray value = part.trimmed();
            if (length.isNull()) {
                length = value;
            } else if (value != length) {
                m_refusal = Refusal::ConflictingLength;
                return false;
            }
        }
        if (index + 1 >= field->amount) {
            break;
        }
    }
    if (length.isNull()) {
        return true;
    }
    if (curl_easy_header(m_easy, "Transfer-Encoding", 0, CURLH_HEADER, -1, &field) == CURLHE_OK) {
        m_refusal = Refusal::LengthBesideChunked;
        return false;
    }
    bool isNumber = false;
    const qint64 announced = length.toLongLong(&isNumber);
    if (isNumber && announced >= 0) {
        m_announced = announced;
        if (announced > m_bodyLimit) {
            m_refusal = Refusal::AnnouncedTooLarge;
            return false;
        }
        m_body.reserve(announced);
    }
    return true;
}

size_t HttpTransfer::onBody(char *data, size_t size, size_t count, void *self)
{
    auto *transfer = static_cast<HttpTransfer *>(self);
    const auto length = qint64(size * count);
    if (transfer->m_received + length > transfer->m_bodyLimit) {
        transfer->m_refusal = Refusal::BodyTooLarge;
        return 0;
    }
    transfer->m_received += length;
    if (transfer->m_announced >= 0) {
        transfer->m_body.append(data, length);
    } else {
        transfer->m_pieces.append(QByteArray(data, length));
    }
    return size_t(length);
}

int HttpTransfer::onSocketOpened(void *self, curl_socket_t, curlsocktype)
{
    ++static_cast<HttpTransfer *>(self)->m_socketsOpened;
    return CURL_SOCKOPT_OK;
}

// Right before a request goes out. libcurl asks a GET again by itself when a
// kept connection closed before any reply; it must not ask it on another kept
// one, which may be as dead (after a suspend, all of them are).
int HttpTransfer::onRequestReady(void *self, char *, char *, int, int)
{
    auto *transfer = static_cast<HttpTransfer *>(self);
    const bool freshConnection = transfer->m_socketsOpened > transfer->m_socketsAtLastAttempt;
    transfer->m_socketsAtLastAttempt = transfer->m_socketsOpened;
    if (++transfer->m_attempts > 1) {
        transfer->m_handleRetried = true;
        if (!freshConnection) {
            transfer->m_refusal = Refusal::KeptConnection;
            return CURL_PREREQFUNC_ABORT;
        }
    }
    return CURL_PREREQFUNC_OK;
}

QString HttpTransfer::describeFailure(CURLcode result) const
{
    const QString url = urlText();
    switch (m_refusal) {
    case Refusal::HeadTooLarge:
        return QStringLiteral("The reply from %1 has a head larger than %2 bytes")
            .arg(url)
            .arg(kHeadLimit);
    case Refusal::AnnouncedTooLarge:
        return QStringLiteral("The reply from %1 announces %2 bytes, more than %3")
            .arg(url)
            .arg(m_announced)
            .arg(m_bodyLimit);
    case Refusal::BodyTooLarge:
        return QStringLiteral("The reply from %1 is larger than %2 bytes")
            .arg(url)
            .arg(m_bodyLimit);
    case Refusal::ConflictingLength:
        return QStringLiteral("The reply from %1 is not valid HTTP: conflicting Content-Length")
            .arg(url);
    case Refusal::LengthBesideChunked:
        return QStringLiteral(
                   "The reply from %1 is not valid HTTP: a Content-Length beside Transfer-Encoding")
            .arg(url);
    case Refusal::KeptConnection:
        return QStringLiteral("The connection to %1 closed before the reply came").arg(url);
    case Refusal::None:
        break;
    }
    return describeCurlFailure(result);
}

QString HttpTransfer::describeCurlFailure(CURLcode result) const
{
    const QString url = urlText();
    QString curlText = QString::fromUtf8(m_errorText).trimmed();
    if (curlText.isEmpty()) {
        curlText = QString::fromUtf8(curl_easy_strerror(result));
    }
    switch (result) {
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("The request to %1 timed out after %2 s")
            .arg(url)
            .arg(double(m_deadlineLength.count()) / 1000.0);
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("Host %1 not found (%2)").arg(QUrl::fromEncoded(m_url).host(), url);
    case CURLE_COULDNT_CONNECT: {
        long error = 0;
        curl_easy_getinfo(m_easy, CURLINFO_OS_ERRNO, &error);
        return QStringLiteral("%1 (%2)").arg(error != 0 ? qt_error_string(int(error)) : curlText,
                                             url);
    }
    case CURLE_GOT_NOTHING:
        return QStringLiteral("The connection to %1 closed before the reply came").arg(url);
    case CURLE_PARTIAL_FILE:
        if (m_announced >= 0) {
            return QStringLiteral(
                       "The reply from %1 is truncated: the connection closed after %2 of %3 bytes")
                .arg(url)
                .arg(m_received)
                .arg(m_announced);
        }
        return QStringLiteral(
                   "The reply from %1 is truncated: the connection closed before its end")
            .arg(url);
    case CURLE_WEIRD_SERVER_REPLY:
        return QStringLiteral("The reply from %1 is not valid HTTP: %2").arg(url, curlText);
    default:
        return QStringLiteral("%1 (%2)").arg(curlText, url);
    }
}
