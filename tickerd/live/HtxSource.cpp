#include "live/HtxSource.h"

#include <QJsonArray>
#include <QJsonObject>

QList<LiveSource::Market> HtxSource::markets() const
{
    return {{QStringLiteral("huobi"), QStringLiteral("BTCUSDT"), QStringLiteral("btcusdt"),
             QStringLiteral("market/detail/merged?symbol=btcusdt")}};
}

QString HtxSource::errorOf(const QJsonValue &reply) const
{
    // {"status": "error", "err-code": ..., "err-msg": ...}
    const QJsonObject object = reply.toObject();
    if (!object.contains(u"err-code") && !object.contains(u"err-msg")) {
        return {};
    }
    return QStringLiteral("error %1: %2")
        .arg(text(object.value(u"err-code")), text(object.value(u"err-msg")));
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
    if (reply.value(u"status").toString() != u"ok") {
        const QString own = errorOf(*json);
        return failure(
            !own.isEmpty()
                ? own
                : QStringLiteral("status is %1, not ok").arg(text(reply.value(u"status"))));
    }
    if (!reply.value(u"tick").isObject()) {
        return failure(QStringLiteral("no \"tick\" in the reply"));
    }
    const QJsonObject tick = reply.value(u"tick").toObject();
    // "bid" and "ask" are [price, size]; an empty side of the book has none.
    auto readBookSide = [&tick, &error](const QString &field, std::optional<double> &target) {
        const QJsonArray side = tick.value(field).toArray();
        if (side.isEmpty()) {
            target.reset();
            return true;
        }
        const std::optional<double> price = number(side.first());
        if (!price) {
            error = QStringLiteral("no price in \"%1\"").arg(field);
            return false;
        }
        target = *price > 0 ? price : std::nullopt;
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
    // Only a 24-hour change shows it: one that is not a number is left out.
    QString ignored;
    read(tick, QStringLiteral("open"), quote.open, &ignored);
    // "ts": when the reply was made, in milliseconds.
    quote.timeMs = timestamp(reply.value(u"ts"), 1);
    return accept(quote);
}
