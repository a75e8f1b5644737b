#pragma once

#include "market/DisplayCurrency.h"
#include "market/MarketQuote.h"

#include <QColor>
#include <QString>
#include <optional>

// The change of a market's last price since the 24-hour opening price that
// the ticker server may send ("open"). A server that sends none shows as
// before: no 24h column, nothing in the tool tip.
class DailyChange
{
public:
    DailyChange() = delete;

    // Whether the document gave this ticker an opening price at all.
    static bool hasOpen(const MarketQuote &market);
    // Whether any of `markets` (null entries skipped) has one.
    static bool anyHasOpen(const QList<const MarketQuote *> &markets);

    // Tenths of a percent from the open to the last price in `currency`,
    // cut toward zero; nothing without a positive opening price and a last
    // price.
    static std::optional<qint64> tenthsOfPercent(const MarketQuote &market,
                                                 DisplayCurrency currency);
    // "+2.3%", "-1.5%", "0.0%"; null when the change is not known.
    static QString text(const MarketQuote &market, DisplayCurrency currency);
    // 1, -1 or 0 by the sign of the change as shown.
    static int trend(const MarketQuote &market, DisplayCurrency currency);

    // The column's title, "24h".
    static QString title();
};
