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

QString OkxSource::errorOf(const QJsonValue &reply) const
{
    // {"code": "51001", "msg": ..., "data": []}, with a 200 or a 4xx alike.
    const QJsonObject object = reply.toObject();
    const QJsonValue code = object.value(u"code");
    if (code.isUndefined() || code.toString() == u"0" ||
        (code.isDouble() && code.toDouble() == 0)) {
        return {};
    }
    return QStringLiteral("error %1: %2").arg(text(code), text(object.value(u"msg")));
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
    if (!reply.contains(u"code")) {
        return failure(QStringLiteral("no \"code\" in the reply"));
    }
    if (const QString own = errorOf(*json); !own.isEmpty()) {
        return failure(own);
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
        // Only a 24-hour change shows it: one that is not a number is left out.
        QString ignored;
        read(ticker, QStringLiteral("open24h"), quote.open, &ignored);
        // "ts": when the ticker was made, in milliseconds.
        quote.timeMs = timestamp(ticker.value(u"ts"), 1);
        return accept(quote);
    }
    return failure(QStringLiteral("no ticker for %1 in the reply").arg(market.pair));
}
