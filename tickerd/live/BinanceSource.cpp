#include "live/BinanceSource.h"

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

QString BinanceSource::errorOf(const ReplyJson &reply) const
{
    // {"code": -1121, "msg": "Invalid symbol."}
    const ReplyJson &object = reply;
    if (!object.contains("code")) {
        return {};
    }
    return QStringLiteral("error %1: %2")
        .arg(text(object.value("code")), text(object.value("msg")));
}

LiveSource::Outcome BinanceSource::decode(const Market &market,
                                          const QList<QByteArray> &bodies) const
{
    QString error;
    const std::optional<ReplyJson> json = parse(bodies.value(0), &error);
    if (!json) {
        return failure(error);
    }
    if (json->isObject()) {
        const QString own = errorOf(*json);
        return failure(!own.isEmpty() ? own : QStringLiteral("reply is not a list"));
    }
    for (const ReplyJson &ticker : json->elements()) {
        if (ticker.value("symbol").toString() != market.pair) {
            continue;
        }
        LiveQuote quote;
        if (!read(ticker, "lastPrice", quote.last, &error) ||
            !read(ticker, "bidPrice", quote.bid, &error) ||
            !read(ticker, "askPrice", quote.ask, &error) ||
            !read(ticker, "highPrice", quote.high, &error) ||
            !read(ticker, "lowPrice", quote.low, &error) ||
            !read(ticker, "volume", quote.volume, &error)) {
            return failure(error);
        }
        // The window is the last 24 hours: its open is the price 24 hours ago.
        // Only a 24-hour change shows it: one that is not a number is left out.
        QString ignored;
        read(ticker, "openPrice", quote.open, &ignored);
        // The window ends at "closeTime" (milliseconds), the time of its values.
        quote.timeMs = timestamp(ticker.value("closeTime"), 1);
        return accept(quote);
    }
    return failure(QStringLiteral("no ticker for %1 in the reply").arg(market.pair));
}
