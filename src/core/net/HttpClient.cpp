#include "net/HttpClient.h"

#include "TarvexConfig.h"
#include "net/ZlibCodec.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <memory>

namespace {

bool hasHeader(const QList<QPair<QByteArray, QByteArray>> &headers, QByteArrayView name)
{
    for (const auto &header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

constexpr qsizetype kSmallPiece = 64 * 1024;

// The state of one request; shared by the reply's handlers, gone with the reply.
struct Exchange
{
    QNetworkReply *reply = nullptr;
    // Kept as read and joined once at the end: growing one array by appending
    // leaves its outgrown copies in the heap, three times the cap at worst.
    QList<QByteArray> pieces;
    qint64 received = 0;
    QByteArray body;
    qint64 limit = 0;
    bool done = false;
    HttpClient::SuccessHandler onSuccess;
    HttpClient::FailureHandler onFailure;

    QString urlText() const { return reply->url().toDisplayString(); }

    void fail(const QString &description)
    {
        if (done) {
            return;
        }
        done = true;
        auto handler = std::move(onFailure);
        onSuccess = nullptr;
        HttpClient::Error error;
        error.description = description;
        error.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        error.retryAfter = reply->rawHeader("Retry-After");
        reply->abort();
        reply->deleteLater();
        handler(error);
    }

    void succeed(const QByteArray &content)
    {
        done = true;
        auto handler = std::move(onSuccess);
        onFailure = nullptr;
        reply->deleteLater();
        handler(content);
    }

    void takeAvailable()
    {
        if (done) {
            return;
        }
        const QByteArray piece = reply->readAll();
        received += piece.size();
        if (received > limit) {
            fail(QStringLiteral("The reply from %1 is larger than %2 bytes")
                     .arg(urlText())
                     .arg(limit));
            return;
        }
        // A server that trickles would otherwise cost a list entry a byte.
        if (!pieces.isEmpty() && pieces.last().size() < kSmallPiece) {
            pieces.last().append(piece);
        } else if (!piece.isEmpty()) {
            pieces.append(piece);
        }
    }

    void joinPieces()
    {
        body.reserve(received);
        for (const QByteArray &piece : std::as_const(pieces)) {
            body.append(piece);
        }
        pieces.clear();
    }

    void checkDeclaredLength()
    {
        const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
        if (declared.isValid() && declared.toLongLong() > limit) {
            fail(QStringLiteral("The reply from %1 announces %2 bytes, more than %3")
                     .arg(urlText())
                     .arg(declared.toLongLong())
                     .arg(limit));
        }
    }

    void finish()
    {
        if (done) {
            return;
        }
        // A reply in error may be closed already; reading it first only warns.
        if (reply->error() != QNetworkReply::NoError) {
            // "Connection refused" alone does not say which server refused.
            QString description = reply->errorString();
            if (!description.contains(urlText())) {
                description += QStringLiteral(" (%1)").arg(urlText());
            }
            fail(description);
            return;
        }
        takeAvailable();
        if (done) {
            return;
        }
        joinPieces();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status < 200 || status > 299) {
            const QString reason =
                reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
            fail(QStringLiteral("Error transferring %1 - server replied: %2 %3")
                     .arg(urlText())
                     .arg(status)
                     .arg(reason)
                     .trimmed());
            return;
        }
        const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
        if (declared.isValid() && declared.toLongLong() != body.size()) {
            fail(QStringLiteral("The reply from %1 is truncated (%2 of %3 bytes)")
                     .arg(urlText())
                     .arg(body.size())
                     .arg(declared.toLongLong()));
            return;
        }
        decodeAndDeliver();
    }

    void decodeAndDeliver()
    {
        // Qt only inflates what it asked for itself; we set Accept-Encoding by hand.
        const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
        if (body.isEmpty() || encoding.isEmpty() || encoding == "identity") {
            succeed(body);
            return;
        }
        if (encoding != "gzip" && encoding != "x-gzip" && encoding != "deflate") {
            fail(QStringLiteral("The reply from %1 uses an unsupported encoding: %2")
                     .arg(urlText(), QString::fromLatin1(encoding)));
            return;
        }
        const ZlibCodec::Inflated inflated =
            ZlibCodec::inflate(body, limit, /*allowRawDeflate=*/encoding == "deflate");
        if (!inflated.data) {
            fail(QStringLiteral("The reply from %1 cannot be read: %2")
                     .arg(urlText(), inflated.error));
            return;
        }
        succeed(*inflated.data);
    }
};

} // namespace

HttpClient::HttpClient(const QUrl &baseUrl, QObject *parent)
    : QObject(parent)
    , m_baseUrl(baseUrl)
    , m_manager(new QNetworkAccessManager(this))
{
    // Paths resolve below the base, so it must end in "/".
    if (!m_baseUrl.path().endsWith(u'/')) {
        m_baseUrl.setPath(m_baseUrl.path() + u'/');
    }
}

HttpClient::~HttpClient() = default;

void HttpClient::setDefaultHeader(const QByteArray &name, const QByteArray &value)
{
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

void HttpClient::get(const QString &path, SuccessHandler onSuccess, FailureHandler onFailure)
{
    const QUrl url = m_baseUrl.resolved(QUrl(path));
    QNetworkRequest request(url);
    for (const auto &[name, value] : std::as_const(m_headers)) {
        request.setRawHeader(name, value);
    }
    // Left to itself Qt would ask for encodings and inflate them without a cap.
    if (!hasHeader(m_headers, "Accept-Encoding")) {
        request.setRawHeader("Accept-Encoding", "gzip, deflate");
    }
    if (!hasHeader(m_headers, "User-Agent")) {
        request.setRawHeader("User-Agent", userAgent());
    }
    // Qt's transfer time-out only catches silence; the deadline below also
    // ends a server that trickles a byte now and then.
    request.setTransferTimeout(int(m_deadline.count()));
    // Another host would get our headers and could answer for the server.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::SameOriginRedirectPolicy);

    auto exchange = std::make_shared<Exchange>();
    exchange->reply = m_manager->get(request);
    // Unbounded, Qt reads whatever the socket delivers before readyRead gets
    // a say: a hostile body would cost its full size however soon the cap hits.
    exchange->reply->setReadBufferSize(kReadBufferSize);
    exchange->limit = m_bodyLimit;
    exchange->onSuccess = std::move(onSuccess);
    exchange->onFailure = std::move(onFailure);
    QNetworkReply *reply = exchange->reply;

    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, reply, [exchange, seconds = m_deadline.count() / 1000.0] {
        exchange->fail(QStringLiteral("The request to %1 timed out after %2 s")
                           .arg(exchange->urlText())
                           .arg(seconds));
    });
    deadline->start(m_deadline);

    connect(reply, &QNetworkReply::metaDataChanged, reply,
            [exchange] { exchange->checkDeclaredLength(); });
    connect(reply, &QNetworkReply::readyRead, reply, [exchange] { exchange->takeAvailable(); });
    connect(reply, &QNetworkReply::finished, reply, [exchange] { exchange->finish(); });
}
