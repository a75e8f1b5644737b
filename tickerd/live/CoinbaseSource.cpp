#include "live/CoinbaseSource.h"

#include <array>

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

QString CoinbaseSource::errorOf(const ReplyJson &reply) const
{
    // {"message": "NotFound"}, with a status other than 2xx or a 200.
    const ReplyJson message = reply.value("message");
    return message.isUndefined() ? QString() : QStringLiteral("error: %1").arg(text(message));
}

LiveSource::Outcome CoinbaseSource::decode(const Market &, const QList<QByteArray> &bodies) const
{
    QString error;
    std::array<ReplyJson, 2> replies; // the ticker, then the stats
    for (qsizetype i = 0; i < 2; ++i) {
        const std::optional<ReplyJson> json = parse(bodies.value(i), &error);
        if (!json) {
            return failure(error);
        }
        if (!json->isObject()) {
            return failure(QStringLiteral("reply is not a JSON object"));
        }
        if (const QString own = errorOf(*json); !own.isEmpty()) {
            return failure(own);
        }
        replies[size_t(i)] = *json;
    }
    const ReplyJson &ticker = replies[0];
    const ReplyJson &stats = replies[1];
    LiveQuote quote;
    if (!read(ticker, "price", quote.last, &error) || !read(ticker, "bid", quote.bid, &error) ||
        !read(ticker, "ask", quote.ask, &error) || !read(stats, "high", quote.high, &error) ||
        !read(stats, "low", quote.low, &error) || !read(ticker, "volume", quote.volume, &error)) {
        return failure(error);
    }
    // The stats cover the last 24 hours: their "open" is the price 24 hours
    // ago. Only a 24-hour change shows it: one that is not a number is left out.
    QString ignored;
    read(stats, "open", quote.open, &ignored);
    // The ticker's "time" is that of the last trade, not of the reply: a quiet
    // market is not frozen, so it does not set the age.
    return accept(quote);
}
