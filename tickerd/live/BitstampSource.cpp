#include "live/BitstampSource.h"

#include <QJsonObject>

QList<LiveSource::Market> BitstampSource::markets() const
{
    return {{QStringLiteral("bitstamp"), QStringLiteral("BTCUSD"), QStringLiteral("BTC/USD"),
             QStringLiteral("api/v2/ticker/btcusd/")}};
}

LiveSource::Outcome BitstampSource::decode(const Market &, const QList<QByteArray> &bodies) const
{
    const QByteArray body = bodies.value(0);
    QString error;
    const std::optional<QJsonValue> json = parse(body, &error);
    if (!json) {
        return failure(error);
    }
    if (!json->isObject()) {
        return failure(QStringLiteral("reply is not a JSON object"));
    }
    const QJsonObject ticker = json->toObject();
    // Errors come as {"status": "error", "reason": ..., "code": ...}.
    if (ticker.value(u"status").toString() == u"error") {
        return failure(QStringLiteral("error %1: %2")
                           .arg(text(ticker.value(u"code")), text(ticker.value(u"reason"))));
    }
    LiveQuote quote;
    if (!read(ticker, QStringLiteral("last"), quote.last, &error) ||
        !read(ticker, QStringLiteral("bid"), quote.bid, &error) ||
        !read(ticker, QStringLiteral("ask"), quote.ask, &error) ||
        !read(ticker, QStringLiteral("high"), quote.high, &error) ||
        !read(ticker, QStringLiteral("low"), quote.low, &error) ||
        !read(ticker, QStringLiteral("volume"), quote.volume, &error)) {
        return failure(error);
    }
    // "open" is the day's first price; "open_24" the price 24 hours ago.
    quote.open = number(ticker.value(u"open_24"));
    return accept(quote);
}
