#include "market/TickerClient.h"

#include "market/TickerDocumentReader.h"
#include "market/TickerServerAddress.h"
#include "net/HttpBaseUrl.h"
#include "net/HttpClient.h"

#include <QtDebug>

namespace {

const auto kTickersPath = QStringLiteral("get_user_tickers");

} // namespace

QUrl TickerClient::defaultBaseUrl()
{
    return TickerServerAddress::chooseForProcess().baseUrl;
}

bool TickerClient::isUsableBaseUrl(const QUrl &baseUrl)
{
    return HttpBaseUrl::parse(baseUrl).has_value();
}

QByteArray TickerClient::originOf(const QUrl &baseUrl)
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

TickerClient::TickerClient(const QUrl &baseUrl, QObject *parent)
    : QObject(parent)
{
    setBaseUrl(baseUrl);
}

TickerClient::~TickerClient() = default;

QUrl TickerClient::baseUrl() const
{
    return m_httpClient->baseUrl();
}

void TickerClient::setBaseUrl(const QUrl &baseUrl)
{
    // A fetch still under way goes with the old client: neither of its
    // callbacks runs.
    delete m_httpClient;
    m_httpClient = new HttpClient(baseUrl, this);
    m_httpClient->setDefaultHeader("Accept", "application/json, text/javascript, */*; q=0.01");
    m_httpClient->setDefaultHeader("X-Requested-With", "XMLHttpRequest");
    m_httpClient->setDefaultHeader("Accept-Encoding", "gzip, deflate");
    m_httpClient->setDefaultHeader("Accept-Language", "en-us");
    m_httpClient->setDefaultHeader("Content-Type", "application/x-www-form-urlencoded;");
    m_httpClient->setDefaultHeader("Origin", originOf(baseUrl));
    m_httpClient->setDefaultHeader("Content-Length", "0");
}

void TickerClient::fetch(SuccessCallback success, FailureCallback failure)
{
    m_httpClient->get(
        kTickersPath,
        [success = std::move(success), failure](const QByteArray &body) {
            QString error;
            const std::optional<TickerSnapshot> snapshot = decodeTickerDocument(body, &error);
            if (!snapshot) {
                // A broken reply must not empty the user's table: treat it as a failed fetch.
                reportFailure({error, 0, std::nullopt}, failure);
                return;
            }
            if (success) {
                success(*snapshot);
            }
        },
        [failure](const HttpClient::Error &error) {
            reportFailure(
                {error.description, error.status,
                 FetchError::retryAfterFrom(error.retryAfter, QDateTime::currentDateTimeUtc())},
                failure);
        });
}

void TickerClient::reportFailure(const FetchError &error, const FailureCallback &failure)
{
    qWarning().noquote() << QStringLiteral("faild:%1").arg(error.reason);
    if (failure) {
        failure(error);
    }
}

std::optional<TickerSnapshot> TickerClient::decodeTickerDocument(const QByteArray &body,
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
#include "moc_TickerClient.cpp"
