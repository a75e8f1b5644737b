#include "live/GateSource.h"

QList<LiveSource::Market> GateSource::markets() const
{
    return {{QStringLiteral("bter"), QStringLiteral("BTCUSDT"), QStringLiteral("BTC_USDT"),
             QStringLiteral("api/v4/spot/tickers?currency_pair=BTC_USDT")},
            {QStringLiteral("bter_ltc"), QStringLiteral("LTCUSDT"), QStringLiteral("LTC_USDT"),
             QStringLiteral("api/v4/spot/tickers?currency_pair=LTC_USDT")}};
}

QString GateSource::errorOf(const ReplyJson &reply) const
{
    // {"label": "INVALID_CURRENCY_PAIR", "message": ...}, with a 4xx.
    const ReplyJson &object = reply;
    if (!object.contains("label")) {
        return {};
    }
    return QStringLiteral("error %1: %2")
        .arg(text(object.value("label")), text(object.value("message")));
}

LiveSource::Outcome GateSource::decode(const Market &market, const QList<QByteArray> &bodies) const
{
    const QByteArray body = bodies.value(0);
    QString error;
    const std::optional<ReplyJson> json = parse(body, &error);
    if (!json) {
        return failure(error);
    }
    if (json->isObject()) {
        const QString own = errorOf(*json);
        return failure(!own.isEmpty() ? own : QStringLiteral("reply is not a list"));
    }
    // Without the query the list holds every pair; the same reading serves.
    // Gate's tickers carry no time of their own.
    for (const ReplyJson &ticker : json->elements()) {
        if (ticker.value("currency_pair").toString() != market.pair) {
            continue;
        }
        LiveQuote quote;
        if (!read(ticker, "last", quote.last, &error) ||
            !read(ticker, "highest_bid", quote.bid, &error) ||
            !read(ticker, "lowest_ask", quote.ask, &error) ||
            !read(ticker, "high_24h", quote.high, &error) ||
            !read(ticker, "low_24h", quote.low, &error) ||
            !read(ticker, "base_volume", quote.volume, &error)) {
            return failure(error);
        }
        return accept(quote);
    }
    return failure(QStringLiteral("no ticker for %1 in the reply").arg(market.pair));
}
