#include "live/OkxSource.h"

QList<LiveSource::Market> OkxSource::markets() const
{
    return {{QStringLiteral("okcoin"), QStringLiteral("BTCUSDT"), QStringLiteral("BTC-USDT"),
             QStringLiteral("api/v5/market/ticker?instId=BTC-USDT")},
            {QStringLiteral("okcoin_ltc"), QStringLiteral("LTCUSDT"), QStringLiteral("LTC-USDT"),
             QStringLiteral("api/v5/market/ticker?instId=LTC-USDT")}};
}

QString OkxSource::errorOf(const ReplyJson &reply) const
{
    // {"code": "51001", "msg": ..., "data": []}, with a 200 or a 4xx alike.
    const ReplyJson &object = reply;
    const ReplyJson code = object.value("code");
    if (code.isUndefined() || code.toString() == u"0" ||
        (code.isDouble() && code.toDouble() == 0)) {
        return {};
    }
    return QStringLiteral("error %1: %2").arg(text(code), text(object.value("msg")));
}

LiveSource::Outcome OkxSource::decode(const Market &market, const QList<QByteArray> &bodies) const
{
    const QByteArray body = bodies.value(0);
    QString error;
    const std::optional<ReplyJson> json = parse(body, &error);
    if (!json) {
        return failure(error);
    }
    const ReplyJson &reply = *json;
    if (!reply.contains("code")) {
        return failure(QStringLiteral("no \"code\" in the reply"));
    }
    if (const QString own = errorOf(*json); !own.isEmpty()) {
        return failure(own);
    }
    // The same reading serves /market/tickers, which lists every pair.
    for (const ReplyJson &ticker : reply.value("data").elements()) {
        if (ticker.value("instId").toString() != market.pair) {
            continue;
        }
        LiveQuote quote;
        if (!read(ticker, "last", quote.last, &error) ||
            !read(ticker, "bidPx", quote.bid, &error) ||
            !read(ticker, "askPx", quote.ask, &error) ||
            !read(ticker, "high24h", quote.high, &error) ||
            !read(ticker, "low24h", quote.low, &error) ||
            !read(ticker, "vol24h", quote.volume, &error)) {
            return failure(error);
        }
        // Only a 24-hour change shows it: one that is not a number is left out.
        QString ignored;
        read(ticker, "open24h", quote.open, &ignored);
        // "ts": when the ticker was made, in milliseconds.
        quote.timeMs = timestamp(ticker.value("ts"), 1);
        return accept(quote);
    }
    return failure(QStringLiteral("no ticker for %1 in the reply").arg(market.pair));
}
