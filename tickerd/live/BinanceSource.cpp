#include "live/BinanceSource.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

constexpr char16_t kPath[] = u"api/v3/ticker/24hr?symbols=%5B%22BTCUSDT%22,%22LTCUSDT%22%5D";

} // namespace

QList<LiveSource::Market> BinanceSource::markets() const
{
    const QString path = QString::fromUtf16(kPath);
    return {{QStringLiteral("binance"), QStringLiteral("BTCUSDT"), QStringLiteral("BTCUSDT"), path},
            {QStringLiteral("binance_ltc"), QStringLiteral("LTCUSDT"), QStringLiteral("LTCUSDT"),
             path}};
}

QString BinanceSource::errorOf(const QJsonValue &reply) const
{
    // {"code": -1121, "msg": "Invalid symbol."}
    const QJsonObject object = reply.toObject();
    if (!object.contains(u"code")) {
        return {};
    }
    return QStringLiteral("error %1: %2")
        .arg(text(object.value(u"code")), text(object.value(u"msg")));
}

LiveSource::Outcome BinanceSource::decode(const Market &market,
                                          const QList<QByteArray> &bodies) const
{
    QString error;
    const std::optional<QJsonValue> json = parse(bodies.value(0), &error);
    if (!json) {
        return failure(error);
    }
    if (json->isObject()) {
        const QString own = errorOf(*json);
        return failure(!own.isEmpty() ? own : QStringLiteral("reply is not a list"));
    }
    for (const QJsonValue &element : json->toArray()) {
        const QJsonObject ticker = element.toObject();
        if (ticker.value(u"symbol").toString() != market.pair) {
            continue;
        }
        LiveQuote quote;
        if (!read(ticker, QStringLiteral("lastPrice"), quote.last, &error) ||
            !read(ticker, QStringLiteral("bidPrice"), quote.bid, &error) ||
            !read(ticker, QStringLiteral("askPrice"), quote.ask, &error) ||
            !read(ticker, QStringLiteral("highPrice"), quote.high, &error) ||
            !read(ticker, QStringLiteral("lowPrice"), quote.low, &error) ||
            !read(ticker, QStringLiteral("volume"), quote.volume, &error)) {
            return failure(error);
        }
        // The window is the last 24 hours: its open is the price 24 hours ago.
        // Only a 24-hour change shows it: one that is not a number is left out.
        QString ignored;
        read(ticker, QStringLiteral("openPrice"), quote.open, &ignored);
        // The window ends at "closeTime" (milliseconds), the time of its values.
        quote.timeMs = timestamp(ticker.value(u"closeTime"), 1);
        return accept(quote);
    }
    return failure(QStringLiteral("no ticker for %1 in the reply").arg(market.pair));
}
