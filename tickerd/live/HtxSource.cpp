#include "live/HtxSource.h"

QList<LiveSource::Market> HtxSource::markets() const
{
    return {{QStringLiteral("huobi"), QStringLiteral("BTCUSDT"), QStringLiteral("btcusdt"),
             QStringLiteral("market/detail/merged?symbol=btcusdt")}};
}

QString HtxSource::errorOf(const ReplyJson &reply) const
{
    // {"status": "error", "err-code": ..., "err-msg": ...}
    const ReplyJson &object = reply;
    if (!object.contains("err-code") && !object.contains("err-msg")) {
        return {};
    }
    return QStringLiteral("error %1: %2")
        .arg(text(object.value("err-code")), text(object.value("err-msg")));
}

LiveSource::Outcome HtxSource::decode(const Market &, const QList<QByteArray> &bodies) const
{
    const QByteArray body = bodies.value(0);
    QString error;
    const std::optional<ReplyJson> json = parse(body, &error);
    if (!json) {
        return failure(error);
    }
    const ReplyJson &reply = *json;
    if (reply.value("status").toString() != u"ok") {
        const QString own = errorOf(*json);
        return failure(
            !own.isEmpty()
                ? own
                : QStringLiteral("status is %1, not ok").arg(text(reply.value("status"))));
    }
    if (!reply.value("tick").isObject()) {
        return failure(QStringLiteral("no \"tick\" in the reply"));
    }
    const ReplyJson tick = reply.value("tick");
    // "bid" and "ask" are [price, size]; an empty side of the book has none.
    auto readBookSide = [&tick, &error](std::string_view field, std::optional<double> &target) {
        const ReplyJson side = tick.value(field);
        if (side.size() == 0) {
            target.reset();
            return true;
        }
        const std::optional<double> price = number(side.at(0));
        if (!price) {
            error = QStringLiteral("no price in \"%1\"").arg(QLatin1StringView(field));
            return false;
        }
        target = *price > 0 ? price : std::nullopt;
        return true;
    };
    LiveQuote quote;
    if (!read(tick, "close", quote.last, &error) || !readBookSide("bid", quote.bid) ||
        !readBookSide("ask", quote.ask) || !read(tick, "high", quote.high, &error) ||
        !read(tick, "low", quote.low, &error) || !read(tick, "amount", quote.volume, &error)) {
        return failure(error);
    }
    // Only a 24-hour change shows it: one that is not a number is left out.
    QString ignored;
    read(tick, "open", quote.open, &ignored);
    // "ts": when the reply was made, in milliseconds.
    quote.timeMs = timestamp(reply.value("ts"), 1);
    return accept(quote);
}
