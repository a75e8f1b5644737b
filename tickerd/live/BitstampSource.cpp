#include "live/BitstampSource.h"

#include <QJsonObject>

QList<LiveSource::Market> BitstampSource::markets() const
{
    return {{QStringLiteral("bitstamp"), QStringLiteral("BTCUSD"), QStringLiteral("BTC/USD"),
             QStringLiteral("api/v2/ticker/btcusd/")}};
}

QString BitstampSource::errorOf(const QJsonValue &reply) const
{
    // Errors come as {"status": "error", "reason": ..., "code": ...}.
    const QJsonObject object = reply.toObject();
    if (object.value(u"status").toString() != u"error") {
        return {};
    }
    return QStringLiteral("error %1: %2")
        .arg(text(object.value(u"code")), text(object.value(u"reason")));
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
    if (const QString own = errorOf(*json); !own.isEmpty()) {
        return failure(own);
    }
    const QJsonObject ticker = json->toObject();
    LiveQuote quote;
    if (!read(ticker, QStringLiteral("last"), quote.last, &error) ||
        !read(ticker, QStringLiteral("bid"), quote.bid, &error) ||
        !read(ticker, QStringLiteral("ask"), quote.ask, &error) ||
        !read(ticker, QStringLiteral("high"), quote.high, &error) ||
        !read(ticker, QStringLiteral("low"), quote.low, &error) ||
        !read(ticker, QStringLiteral("volume"), quote.volume, &error)) {
        return failure(error);
    }
    // "open" is the day's first price; "open_24" the price 24 hours ago. Only
    // a 24-hour change shows it: one that is not a number is left out.
    QString ignored;
    read(ticker, QStringLiteral("open_24"), quote.open, &ignored);
    quote.timeMs = timestamp(ticker.value(u"timestamp"), 1000);
    return accept(quote);
}
