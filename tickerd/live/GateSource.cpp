#include "live/GateSource.h"

#include <QJsonArray>
#include <QJsonObject>

QList<LiveSource::Market> GateSource::markets() const
{
    return {{QStringLiteral("bter"), QStringLiteral("BTCUSDT"), QStringLiteral("BTC_USDT"),
             QStringLiteral("api/v4/spot/tickers?currency_pair=BTC_USDT")},
            {QStringLiteral("bter_ltc"), QStringLiteral("LTCUSDT"), QStringLiteral("LTC_USDT"),
             QStringLiteral("api/v4/spot/tickers?currency_pair=LTC_USDT")}};
}

LiveSource::Outcome GateSource::decode(const Market &market, const QList<QByteArray> &bodies) const
{
    const QByteArray body = bodies.value(0);
    QString error;
    const std::optional<QJsonValue> json = parse(body, &error);
    if (!json) {
        return failure(error);
    }
    if (json->isObject()) {
        const QJsonObject reply = json->toObject();
        if (reply.contains(u"label")) {
            return failure(QStringLiteral("error %1: %2")
                               .arg(text(reply.value(u"label")), text(reply.value(u"message"))));
        }
        return failure(QStringLiteral("reply is not a list"));
    }
    // Without the query the list holds every pair; the same reading serves.
    for (const QJsonValue &element : json->toArray()) {
        const QJsonObject ticker = element.toObject();
        if (ticker.value(u"currency_pair").toString() != market.pair) {
            continue;
        }
        LiveQuote quote;
        if (!read(ticker, QStringLiteral("last"), quote.last, &error) ||
            !read(ticker, QStringLiteral("highest_bid"), quote.bid, &error) ||
            !read(ticker, QStringLiteral("lowest_ask"), quote.ask, &error) ||
            !read(ticker, QStringLiteral("high_24h"), quote.high, &error) ||
            !read(ticker, QStringLiteral("low_24h"), quote.low, &error) ||
            !read(ticker, QStringLiteral("base_volume"), quote.volume, &error)) {
            return failure(error);
        }
        return accept(quote);
    }
    return failure(QStringLiteral("no ticker for %1 in the reply").arg(market.pair));
}
