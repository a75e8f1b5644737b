#include "live/KrakenSource.h"

#include <QJsonArray>
#include <QJsonObject>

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

QString KrakenSource::errorOf(const QJsonValue &reply) const
{
    // {"error": ["EQuery:Unknown asset pair"]}; "W" entries are warnings.
    QStringList errors;
    for (const QJsonValue &entry : reply.toObject().value(u"error").toArray()) {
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
    const std::optional<QJsonValue> json = parse(bodies.value(0), &error);
    if (!json) {
        return failure(error);
    }
    if (!json->isObject()) {
        return failure(QStringLiteral("reply is not a JSON object"));
    }
    const QJsonObject reply = json->toObject();
    if (const QString own = errorOf(*json); !own.isEmpty()) {
        return failure(own);
    }
    if (!reply.value(u"result").isObject()) {
        return failure(QStringLiteral("no \"result\" in the reply"));
    }
    const QJsonObject result = reply.value(u"result").toObject();
    QJsonValue entry = result.value(resultName(market.pair));
    if (!entry.isObject()) {
        entry = result.value(market.pair);
    }
    if (!entry.isObject()) {
        return failure(QStringLiteral("no ticker for %1 in the reply").arg(market.pair));
    }
    const QJsonObject ticker = entry.toObject();
    // Each value is an array: [price, ...] for a, b and c; [today, last 24 hours]
    // for v, h and l. "o" is the price at midnight UTC, not 24 hours ago: left out.
    // Kraken's tickers carry no time of their own.
    auto readAt = [&ticker, &error](const QString &field, qsizetype index,
                                    std::optional<double> &target) {
        target.reset();
        const QJsonValue value = ticker.value(field);
        const QJsonArray values = value.toArray();
        if (!value.isArray() || values.size() <= index) {
            return true; // left out: absent
        }
        const std::optional<double> read = number(values.at(index));
        if (!read) {
            error = QStringLiteral("\"%1\" is not a price").arg(field);
            return false;
        }
        if (*read > 0) {
            target = read;
        }
        return true;
    };
    const QJsonArray closed = ticker.value(u"c").toArray();
    if (closed.isEmpty()) {
        return failure(QStringLiteral("no \"c\" in the reply"));
    }
    LiveQuote quote;
    if (const std::optional<double> last = number(closed.first())) {
        quote.last = *last;
    } else {
        return failure(QStringLiteral("\"c\" is not a price"));
    }
    if (!readAt(QStringLiteral("b"), 0, quote.bid) || !readAt(QStringLiteral("a"), 0, quote.ask) ||
        !readAt(QStringLiteral("h"), 1, quote.high) || !readAt(QStringLiteral("l"), 1, quote.low) ||
        !readAt(QStringLiteral("v"), 1, quote.volume)) {
        return failure(error);
    }
    return accept(quote);
}
