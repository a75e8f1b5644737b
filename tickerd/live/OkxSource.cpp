#include "live/OkxSource.h"

#include <QJsonArray>
#include <QJsonObject>

QList<LiveSource::Market> OkxSource::markets() const
{
    return {{QStringLiteral("okcoin"), QStringLiteral("BTCUSDT"), QStringLiteral("BTC-USDT"),
             QStringLiteral("api/v5/market/ticker?instId=BTC-USDT")},
            {QStringLiteral("okcoin_ltc"), QStringLiteral("LTCUSDT"), QStringLiteral("LTC-USDT"),
             QStringLiteral("api/v5/market/ticker?instId=LTC-USDT")}};
}

LiveSource::Outcome OkxSource::decode(const Market &market, const QList<QByteArray> &bodies) const
{
    const QByteArray body = bodies.value(0);
    QString error;
    const std::optional<QJsonValue> json = parse(body, &error);
    if (!json) {
        return failure(error);
    }
    const QJsonObject reply = json->toObject();
    const QJsonValue code = reply.value(u"code");
    if (code.isUndefined()) {
        return failure(QStringLiteral("no \"code\" in the reply"));
    }
    if (code.toString() != u"0" && !(code.isDouble() && code.toDouble() == 0)) {
        return failure(QStringLiteral("error %1: %2").arg(text(code), text(reply.value(u"msg"))));
    }
    // The same reading serves /market/tickers, which lists every pair.
    for (const QJsonValue &element : reply.value(u"data").toArray()) {
        const QJsonObject ticker = element.toObject();
        if (ticker.value(u"instId").toString() != market.pair) {
            continue;
        }
        LiveQuote quote;
        if (!read(ticker, QStringLiteral("last"), quote.last, &error) ||
            !read(ticker, QStringLiteral("bidPx"), quote.bid, &error) ||
            !read(ticker, QStringLiteral("askPx"), quote.ask, &error) ||
            !read(ticker, QStringLiteral("high24h"), quote.high, &error) ||
            !read(ticker, QStringLiteral("low24h"), quote.low, &error) ||
            !read(ticker, QStringLiteral("vol24h"), quote.volume, &error)) {
            return failure(error);
        }
        quote.open = number(ticker.value(u"open24h"));
        return accept(quote);
    }
    return failure(QStringLiteral("no ticker for %1 in the reply").arg(market.pair));
}
