#include "live/HtxSource.h"

#include <QJsonArray>
#include <QJsonObject>

QList<LiveSource::Market> HtxSource::markets() const
{
    return {{QStringLiteral("huobi"), QStringLiteral("BTCUSDT"), QStringLiteral("btcusdt"),
             QStringLiteral("market/detail/merged?symbol=btcusdt")}};
}

LiveSource::Outcome HtxSource::decode(const Market &, const QList<QByteArray> &bodies) const
{
    const QByteArray body = bodies.value(0);
    QString error;
    const std::optional<QJsonValue> json = parse(body, &error);
    if (!json) {
        return failure(error);
    }
    const QJsonObject reply = json->toObject();
    const QString status = reply.value(u"status").toString();
    if (status != u"ok") {
        if (reply.contains(u"err-code") || reply.contains(u"err-msg")) {
            return failure(QStringLiteral("error %1: %2")
                               .arg(text(reply.value(u"err-code")), text(reply.value(u"err-msg"))));
        }
        return failure(QStringLiteral("status is %1, not ok").arg(text(reply.value(u"status"))));
    }
    if (!reply.value(u"tick").isObject()) {
        return failure(QStringLiteral("no \"tick\" in the reply"));
    }
    const QJsonObject tick = reply.value(u"tick").toObject();
    // "bid" and "ask" are [price, size].
    auto readBookSide = [&tick, &error](const QString &field, double &target) {
        const QJsonArray side = tick.value(field).toArray();
        const std::optional<double> price = side.isEmpty() ? std::nullopt : number(side.first());
        if (!price) {
            error = QStringLiteral("no price in \"%1\"").arg(field);
            return false;
        }
        target = *price;
        return true;
    };
    LiveQuote quote;
    if (!read(tick, QStringLiteral("close"), quote.last, &error) ||
        !readBookSide(QStringLiteral("bid"), quote.bid) ||
        !readBookSide(QStringLiteral("ask"), quote.ask) ||
        !read(tick, QStringLiteral("high"), quote.high, &error) ||
        !read(tick, QStringLiteral("low"), quote.low, &error) ||
        !read(tick, QStringLiteral("amount"), quote.volume, &error)) {
        return failure(error);
    }
    quote.open = number(tick.value(u"open"));
    return accept(quote);
}
