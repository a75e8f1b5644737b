#include "live/KrakenSource.h"

namespace {

constexpr char16_t kPath[] = u"0/public/Ticker?pair=XBTUSD,LTCUSD";

// The name the reply files a pair under, beside the one we ask with.
QString resultName(const QString &pair)
{
    if (pair == u"XBTUSD") {
        return QStringLiteral("XXBTZUSD");
    }
    if (pair == u"LTCUSD") {
        return QStringLiteral("XLTCZUSD");
    }
    return pair;
}

} // namespace

QList<LiveSource::Market> KrakenSource::markets() const
{
    const QString path = QString::fromUtf16(kPath);
    return {
        {QStringLiteral("kraken"), QStringLiteral("BTCUSD"), QStringLiteral("XBTUSD"), path},
        {QStringLiteral("kraken_ltc"), QStringLiteral("LTCUSD"), QStringLiteral("LTCUSD"), path}};
}

QString KrakenSource::errorOf(const ReplyJson &reply) const
{
    // {"error": ["EQuery:Unknown asset pair"]}; "W" entries are warnings.
    QStringList errors;
    for (const ReplyJson &entry : reply.value("error").elements()) {
        if (!entry.toString().startsWith(u'W')) {
            errors.append(text(entry));
        }
    }
    return errors.isEmpty() ? QString()
                            : QStringLiteral("error %1").arg(errors.join(QStringLiteral("; ")));
}

LiveSource::Outcome KrakenSource::decode(const Market &market,
                                         const QList<QByteArray> &bodies) const
{
    QString error;
    const std::optional<ReplyJson> json = parse(bodies.value(0), &error);
    if (!json) {
        return failure(error);
    }
    if (!json->isObject()) {
        return failure(QStringLiteral("reply is not a JSON object"));
    }
    const ReplyJson &reply = *json;
    if (const QString own = errorOf(*json); !own.isEmpty()) {
        return failure(own);
    }
    if (!reply.value("result").isObject()) {
        return failure(QStringLiteral("no \"result\" in the reply"));
    }
    const ReplyJson result = reply.value("result");
    ReplyJson entry = result.value(resultName(market.pair).toStdString());
    if (!entry.isObject()) {
        entry = result.value(market.pair.toStdString());
    }
    if (!entry.isObject()) {
        return failure(QStringLiteral("no ticker for %1 in the reply").arg(market.pair));
    }
    const ReplyJson &ticker = entry;
    // Each value is an array: [price, ...] for a, b and c; [today, last 24 hours]
    // for v, h and l. "o" is the price at midnight UTC, not 24 hours ago: left out.
    // Kraken's tickers carry no time of their own.
    auto readAt = [&ticker, &error](std::string_view field, qsizetype index,
                                    std::optional<double> &target) {
        target.reset();
        const ReplyJson value = ticker.value(field);
        if (!value.isArray() || value.size() <= index) {
            return true; // left out: absent
        }
        const std::optional<double> read = number(value.at(index));
        if (!read) {
            error = QStringLiteral("\"%1\" is not a price").arg(QLatin1StringView(field));
            return false;
        }
        if (*read > 0) {
            target = read;
        }
        return true;
    };
    const ReplyJson closed = ticker.value("c");
    if (closed.size() == 0) {
        return failure(QStringLiteral("no \"c\" in the reply"));
    }
    LiveQuote quote;
    if (const std::optional<double> last = number(closed.at(0))) {
        quote.last = *last;
    } else {
        return failure(QStringLiteral("\"c\" is not a price"));
    }
    if (!readAt("b", 0, quote.bid) || !readAt("a", 0, quote.ask) || !readAt("h", 1, quote.high) ||
        !readAt("l", 1, quote.low) || !readAt("v", 1, quote.volume)) {
        return failure(error);
    }
    return accept(quote);
}
