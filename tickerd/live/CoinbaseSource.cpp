#include "live/CoinbaseSource.h"

#include <QJsonObject>

QList<LiveSource::Market> CoinbaseSource::markets() const
{
    return {{QStringLiteral("coinbase"), QStringLiteral("BTCUSD"), QStringLiteral("BTC-USD"),
             QStringLiteral("products/BTC-USD/ticker")},
            {QStringLiteral("coinbase_ltc"), QStringLiteral("LTCUSD"), QStringLiteral("LTC-USD"),
             QStringLiteral("products/LTC-USD/ticker")}};
}

QStringList CoinbaseSource::paths(const Market &market) const
{
    return {market.path, QStringLiteral("products/%1/stats").arg(market.pair)};
}

LiveSource::Outcome CoinbaseSource::decode(const Market &, const QList<QByteArray> &bodies) const
{
    QString error;
    QList<QJsonObject> replies; // the ticker, then the stats
    for (qsizetype i = 0; i < 2; ++i) {
        const std::optional<QJsonValue> json = parse(bodies.value(i), &error);
        if (!json) {
            return failure(error);
        }
        if (!json->isObject()) {
            return failure(QStringLiteral("reply is not a JSON object"));
        }
        const QJsonObject reply = json->toObject();
        if (reply.contains(u"message")) {
            return failure(QStringLiteral("error: %1").arg(text(reply.value(u"message"))));
        }
        replies.append(reply);
    }
    const QJsonObject &ticker = replies.at(0);
    const QJsonObject &stats = replies.at(1);
    LiveQuote quote;
    if (!read(ticker, QStringLiteral("price"), quote.last, &error) ||
        !read(ticker, QStringLiteral("bid"), quote.bid, &error) ||
        !read(ticker, QStringLiteral("ask"), quote.ask, &error) ||
        !read(stats, QStringLiteral("high"), quote.high, &error) ||
        !read(stats, QStringLiteral("low"), quote.low, &error) ||
        !read(ticker, QStringLiteral("volume"), quote.volume, &error)) {
        return failure(error);
    }
    // The stats cover the last 24 hours: their "open" is the price 24 hours ago.
    quote.open = number(stats.value(u"open"));
    return accept(quote);
}
