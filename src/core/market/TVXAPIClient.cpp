#include "market/TVXAPIClient.h"

#include "TarvexConfig.h"
#include "net/HttpClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtDebug>

namespace {

const auto kTickersPath = QStringLiteral("get_user_tickers");

TVXPrice priceFrom(const QJsonValue &member)
{
    if (!member.isObject()) {
        return {};
    }
    const QJsonObject price = member.toObject();
    return TVXPrice::priceWithUsd(TickerValue::fromJson(price.value(u"usd")),
                                  TickerValue::fromJson(price.value(u"cny")));
}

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
    const QString scheme = baseUrl.scheme().toLower();
    return baseUrl.isValid() && !baseUrl.host().isEmpty() &&
           (scheme == u"http" || scheme == u"https");
}

QByteArray TVXAPIClient::originOf(const QUrl &baseUrl)
{
    QUrl origin = baseUrl.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery |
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
    if (body.trimmed().isEmpty()) {
        return refuse(QStringLiteral("The ticker server sent an empty reply"));
    }
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        return refuse(QStringLiteral("The ticker server's reply is not JSON: %1 at offset %2")
                          .arg(parseError.errorString())
                          .arg(parseError.offset));
    }
    if (!document.isObject()) {
        return refuse(QStringLiteral("The ticker server's reply is not a JSON object"));
    }

    const QJsonObject top = document.object();
    TickerSnapshot snapshot;
    snapshot.updateTime = TickerValue::fromJson(top.value(u"time"));

    const QJsonArray tickers = top.value(u"tickers").toArray();
    for (const QJsonValue &element : tickers) {
        if (!element.isObject()) {
            continue;
        }
        const QJsonObject entry = element.toObject();
        // Only "ask" is tested; entries missing other prices are still taken.
        if (!entry.value(u"ask").isObject()) {
            continue;
        }
        const TickerValue alias = TickerValue::fromJson(entry.value(u"exchange_alias"));
        if (alias.isAbsent()) {
            continue;
        }
        TVXAgent agent;
        agent.setSymbol(TickerValue::fromJson(entry.value(u"symbol")));
        agent.setVolume(TickerValue::fromJson(entry.value(u"volume")));
        agent.setPreVolume(TickerValue::fromJson(entry.value(u"prev_volume")));
        agent.setExchange(TickerValue::fromJson(entry.value(u"exchange")));
        agent.setExchangeAlias(alias);
        agent.setAskPrice(priceFrom(entry.value(u"ask")));
        agent.setBidPrice(priceFrom(entry.value(u"bid")));
        agent.setHighPrice(priceFrom(entry.value(u"high")));
        agent.setLastPrice(priceFrom(entry.value(u"last")));
        agent.setLowPrice(priceFrom(entry.value(u"low")));
        agent.setPreAskPrice(priceFrom(entry.value(u"prev_ask")));
        agent.setPreBidPrice(priceFrom(entry.value(u"prev_bid")));
        agent.setPreHighPrice(priceFrom(entry.value(u"prev_high")));
        agent.setPreLastPrice(priceFrom(entry.value(u"prev_last")));
        agent.setPreLowPrice(priceFrom(entry.value(u"prev_low")));
        agent.setAge(TickerValue::fromJson(entry.value(u"age")));
        // Not in every server's document; absent, no 24-hour change shows.
        agent.setOpenPrice(priceFrom(entry.value(u"open")));
        // The last entry for a key wins.
        snapshot.records.insert(alias.toString(), agent);
    }
    return snapshot;
}
