#include "market/HistoryClient.h"

#include "market/TickerClient.h"
#include "net/HttpClient.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QUrlQuery>
#include <cmath>
#include <limits>
#include <memory>

namespace {

double priceOf(const QJsonValue &value)
{
    return value.isDouble() ? value.toDouble() : std::numeric_limits<double>::quiet_NaN();
}

// Unix seconds from a server: a whole number within the years a clock can
// show (a larger one would not even convert).
std::optional<qint64> secondsOf(const QJsonValue &value)
{
    constexpr double kLatest = 1e12; // beyond the year 30000
    if (!value.isDouble()) {
        return std::nullopt;
    }
    const double seconds = value.toDouble();
    if (!(seconds >= -kLatest && seconds <= kLatest) || seconds != std::floor(seconds)) {
        return std::nullopt;
    }
    return qint64(seconds);
}

} // namespace

HistoryClient::HistoryClient(const QUrl &baseUrl, QObject *parent)
    : QObject(parent)
    , m_httpClient(new HttpClient(baseUrl, this))
{
    m_httpClient->setDefaultHeader("Accept", "application/json");
    m_httpClient->setDefaultHeader("Accept-Encoding", "gzip, deflate");
    m_httpClient->setDefaultHeader("Origin", TickerClient::originOf(baseUrl));
}

HistoryClient::~HistoryClient() = default;

bool HistoryClient::isRange(const QString &range)
{
    return range == u"24h" || range == u"7d" || range == u"30d";
}

QString HistoryClient::noHistoryText()
{
    return QCoreApplication::translate("HistoryClient", "此服务器不提供历史行情");
}

void HistoryClient::fetch(const QStringList &markets, const QString &range, SuccessCallback success,
                          FailureCallback failure, int step)
{
    // One request per kMostMarkets markets; the answers are put together,
    // and the first failure ends it all.
    struct Pending
    {
        PriceHistoryReply reply;
        qsizetype left = 0;
        bool failed = false;
        SuccessCallback success;
        FailureCallback failure;
    };
    auto pending = std::make_shared<Pending>();
    pending->success = std::move(success);
    pending->failure = std::move(failure);
    QList<QStringList> groups;
    for (qsizetype i = 0; i < markets.size(); i += kMostMarkets) {
        groups.append(markets.mid(i, kMostMarkets));
    }
    if (groups.isEmpty()) {
        groups.append(QStringList());
    }
    pending->left = groups.size();
    for (const QStringList &group : std::as_const(groups)) {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("markets"), group.join(u','));
        query.addQueryItem(QStringLiteral("range"), range);
        if (step > 0) {
            query.addQueryItem(QStringLiteral("step"), QString::number(step));
        }
        const QString path = QStringLiteral("history?") + query.toString(QUrl::FullyEncoded);
        m_httpClient->get(
            path,
            [pending](const QByteArray &body) {
                if (pending->failed) {
                    return;
                }
                QString error;
                std::optional<PriceHistoryReply> reply = decode(body, &error);
                if (!reply) {
                    pending->failed = true;
                    if (pending->failure) {
                        pending->failure({{error, 0, std::nullopt}, false});
                    }
                    return;
                }
                for (auto it = reply->markets.cbegin(); it != reply->markets.cend(); ++it) {
                    pending->reply.markets.insert(it.key(), it.value());
                }
                pending->reply.range = reply->range;
                pending->reply.from = reply->from;
                pending->reply.to = std::max(pending->reply.to, reply->to);
                pending->reply.resolution = reply->resolution;
                if (--pending->left == 0 && pending->success) {
                    pending->success(pending->reply);
                }
            },
            [pending](const HttpClient::Error &error) {
                if (pending->failed) {
                    return;
                }
                pending->failed = true;
                if (pending->failure) {
                    pending->failure({{error.description, error.status,
                                       FetchError::retryAfterFrom(error.retryAfter,
                                                                  QDateTime::currentDateTimeUtc())},
                                      error.status == 404});
                }
            });
    }
}

std::optional<PriceHistoryReply> HistoryClient::decode(const QByteArray &body, QString *error)
{
    auto refuse = [error](const QString &why) -> std::optional<PriceHistoryReply> {
        if (error) {
            *error = why;
        }
        return std::nullopt;
    };
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (!document.isObject()) {
        return refuse(
            QStringLiteral("The history is not a JSON object: %1").arg(parseError.errorString()));
    }
    const QJsonObject root = document.object();
    const QJsonValue markets = root.value(QStringLiteral("markets"));
    if (!markets.isObject()) {
        return refuse(QStringLiteral("The history has no markets"));
    }
    PriceHistoryReply reply;
    reply.range = root.value(QStringLiteral("range")).toString();
    reply.from = secondsOf(root.value(QStringLiteral("from"))).value_or(0);
    reply.to = secondsOf(root.value(QStringLiteral("to"))).value_or(0);
    reply.resolution = root.value(QStringLiteral("resolution")).toInt();
    const QJsonObject byMarket = markets.toObject();
    for (auto it = byMarket.constBegin(); it != byMarket.constEnd(); ++it) {
        const QJsonObject entry = it.value().toObject();
        const QJsonArray times = entry.value(QStringLiteral("time")).toArray();
        const QJsonArray usd = entry.value(QStringLiteral("usd")).toArray();
        const QJsonArray cny = entry.value(QStringLiteral("cny")).toArray();
        if (usd.size() != times.size() || cny.size() != times.size()) {
            return refuse(
                QStringLiteral("The history of %1 has arrays of different lengths").arg(it.key()));
        }
        PriceSeries series;
        series.times.reserve(times.size());
        series.usd.reserve(times.size());
        series.cny.reserve(times.size());
        for (qsizetype i = 0; i < times.size(); ++i) {
            const std::optional<qint64> seconds = secondsOf(times[i]);
            if (!seconds) {
                return refuse(
                    QStringLiteral("The history of %1 has a time that is no time").arg(it.key()));
            }
            series.times.append(*seconds);
            series.usd.append(priceOf(usd[i]));
            series.cny.append(priceOf(cny[i]));
        }
        reply.markets.insert(it.key(), series);
    }
    return reply;
}

// In its own object file, as the ticker client's: a program that does not
// ask for history links none of it.
#include "moc_HistoryClient.cpp"
