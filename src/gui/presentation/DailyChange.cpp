#include "presentation/DailyChange.h"

#include <QCoreApplication>
#include <cmath>

namespace {

// A missing price, or text without a number, is no price: reading it as 0
// would make any move look like -100 %.
bool isPrice(const TickerValue &value)
{
    return value.isNumber() ||
           (value.isString() && TickerValue::startsWithNumber(value.toString()));
}

QString tenthsText(qint64 tenths)
{
    const qint64 magnitude = tenths < 0 ? -tenths : tenths;
    const QString sign = tenths > 0   ? QStringLiteral("+")
                         : tenths < 0 ? QStringLiteral("-")
                                      : QString();
    return sign + QString::number(magnitude / 10) + u'.' + QString::number(magnitude % 10) + u'%';
}

} // namespace

bool DailyChange::hasOpen(const MarketQuote &market)
{
    return !market.openPrice().usd().isAbsent() || !market.openPrice().cny().isAbsent();
}

bool DailyChange::anyHasOpen(const QList<const MarketQuote *> &markets)
{
    for (const MarketQuote *market : markets) {
        if (market && hasOpen(*market)) {
            return true;
        }
    }
    return false;
}

std::optional<qint64> DailyChange::tenthsOfPercent(const MarketQuote &market,
                                                   DisplayCurrency currency)
{
    const TickerValue &open = market.openPrice().inCurrency(currency);
    const TickerValue &last = market.lastPrice().inCurrency(currency);
    if (!isPrice(open) || !isPrice(last) || !(open.doubleValue() > 0)) {
        return std::nullopt;
    }
    // Multiplied before dividing, so that 105 against 100 is exactly 50.
    double tenths = (last.doubleValue() - open.doubleValue()) * 1000.0 / open.doubleValue();
    // A move that is a whole tenth in decimal must not lose it to binary.
    tenths *= 1.0 + 1e-12;
    constexpr double kLimit = 1e15;
    return qint64(std::trunc(qBound(-kLimit, tenths, kLimit)));
}

QString DailyChange::text(const MarketQuote &market, DisplayCurrency currency)
{
    const std::optional<qint64> tenths = tenthsOfPercent(market, currency);
    return tenths ? tenthsText(*tenths) : QString();
}

int DailyChange::trend(const MarketQuote &market, DisplayCurrency currency)
{
    const qint64 tenths = tenthsOfPercent(market, currency).value_or(0);
    return tenths > 0 ? 1 : tenths < 0 ? -1 : 0;
}

QString DailyChange::title()
{
    return QCoreApplication::translate("DailyChange", "24h");
}
