#include "market/TVXAPIClient.h"

#include "TarvexConfig.h"
#include "market/TickerDocumentReader.h"
#include "net/HttpBaseUrl.h"
#include "net/HttpClient.h"

#include <QtDebug>

namespace {

const auto kTickersPath = QStringLiteral("get_user_tickers");

} // namespace

QUrl TVXAPIClient::defaultBaseUrl()
{
    const QString fromEnvironment = qEnvironmentVariable("TARVEX_BASE_URL").trimmed();
    if (!fromEnvironment.isEmpty()) {
        return QUrl(fromEnvironment);
    }
    return QUrl(QStringLiteral(TARVEX_BASE_URL));
}

bool TVXAPIClient::isUsableBaseUrl(const QUrl &baseUrl)
{
    return HttpBaseUrl::parse(baseUrl).has_value();
}

QByteArray TVXAPIClient::originOf(const QUrl &baseUrl)
{
    // Over a unix domain socket the server is "localhost".
    const std::optional<HttpBaseUrl> base = HttpBaseUrl::parse(baseUrl);
    QUrl origin = (base ? base->http : baseUrl)
                      .adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery |
                                QUrl::RemoveFragment);
    // An origin names a port only where it is not the scheme's own.
    const QString scheme = origin.scheme().toLower();
    if ((scheme == u"http" && origin.port() == 80) ||
        (scheme == u"https" && origin.port() == 443)) {
        origin.setPort(-1);
    }
    return origin.toEncoded();
}

TVXAPIClient &TVXAPIClient::sharedClient()
{
    static TVXAPIClient client(defaultBaseUrl());
    return client;
}

TVXAPIClient::TVXAPIClient(const QUrl &baseUrl, QObject *parent)
    : QObject(parent)
    , m_httpClient(new HttpClient(baseUrl, this))
{
    m_httpClient->setDefaultHeader("Accept", "application/json, text/javascript, */*; q=0.01");
    m_httpClient->setDefaultHeader("X-Requested-With", "XMLHttpRequest");
    m_httpClient->setDefaultHeader("Accept-Encoding", "gzip, deflate");
    m_httpClient->setDefaultHeader("Accept-Language", "en-us");
    m_httpClient->setDefaultHeader("Content-Type", "application/x-www-form-urlencoded;");
    m_httpClient->setDefaultHeader("Origin", originOf(baseUrl));
    m_httpClient->setDefaultHeader("Content-Length", "0");
}

TVXAPIClient::~TVXAPIClient() = default;

void TVXAPIClient::getAllDataSuccess(SuccessCallback success)
{
    m_httpClient->get(
        kTickersPath,
        [this, success = std::move(success)](const QByteArray &body) {
            QString error;
            const std::optional<TickerSnapshot> snapshot = decodeTickerDocument(body, &error);
            if (!snapshot) {
                // A broken reply must not empty the user's table: treat it as a failed fetch.
                reportFailure(error);
                return;
            }
            if (success) {
                success(snapshot->records, snapshot->updateTime);
            }
        },
        [this](const HttpClient::Error &error) { reportFailure(error.description); });
}

void TVXAPIClient::reportFailure(const QString &description)
{
    qWarning().noquote() << QStringLiteral("faild:%1").arg(description);
    Q_EMIT fetchFailed(description);
}

std::optional<TickerSnapshot> TVXAPIClient::decodeTickerDocument(const QByteArray &body,
                                                                 QString *error)
{
    auto refuse = [error](const QString &why) -> std::optional<TickerSnapshot> {
        if (error) {
            *error = why;
        }
        return std::nullopt;
    };
    if (QByteArrayView(body).trimmed().isEmpty()) {
        return refuse(QStringLiteral("The ticker server sent an empty reply"));
    }
    TickerDocumentReader::Result read = TickerDocumentReader::read(body);
    if (!read.snapshot) {
        return refuse(read.error);
    }
    return std::move(read.snapshot);
}

// The meta-object here rather than in the library's one object of all of
// them: a program that only uses other classes of the core (the ticker
// server) then links neither this client nor the document reader.
#include "moc_TVXAPIClient.cpp"
