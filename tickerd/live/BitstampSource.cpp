#include "live/BitstampSource.h"

QList<LiveSource::Market> BitstampSource::markets() const
{
    return {{QStringLiteral("bitstamp"), QStringLiteral("BTCUSD"), QStringLiteral("BTC/USD"),
             QStringLiteral("api/v2/ticker/btcusd/")}};
}

QString BitstampSource::errorOf(const ReplyJson &reply) const
{
    // Errors come as {"status": "error", "reason": ..., "code": ...}.
    const ReplyJson &object = reply;
    if (object.value("status").toString() != u"error") {
        return {};
    }
    return QStringLiteral("error %1: %2")
        .arg(text(object.value("code")), text(object.value("reason")));
}

LiveSource::Outcome BitstampSource::decode(const Market &, const QList<QByteArray> &bodies) const
{
    const QByteArray body = bodies.value(0);
    QString error;
    const std::optional<ReplyJson> json = parse(body, &error);
    if (!json) {
        return failure(error);
    }
    if (!json->isObject()) {
        return failure(QStringLiteral("reply is not a JSON object"));
    }
    if (const QString own = errorOf(*json); !own.isEmpty()) {
        return failure(own);
    }
    const ReplyJson &ticker = *json;
    LiveQuote quote;
    if (!read(ticker, "last", quote.last, &error) || !read(ticker, "bid", quote.bid, &error) ||
        !read(ticker, "ask", quote.ask, &error) || !read(ticker, "high", quote.high, &error) ||
        !read(ticker, "low", quote.low, &error) || !read(ticker, "volume", quote.volume, &error)) {
        return failure(error);
    }
    // "open" is the day's first price; "open_24" the price 24 hours ago. Only
    // a 24-hour change shows it: one that is not a number is left out.
    QString ignored;
    read(ticker, "open_24", quote.open, &ignored);
    quote.timeMs = timestamp(ticker.value("timestamp"), 1000);
    return accept(quote);
}
