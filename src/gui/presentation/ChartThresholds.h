#pragma once

#include "alerts/AlertRule.h"
#include "market/DisplayCurrency.h"

#include <QList>
#include <QString>

// The alert rules of one market as prices on its chart: a "大于"/"小于" rule
// at its threshold, a "涨跌超过" rule at its reference price moved up and
// down by its amount. A rule in the other currency is converted at the
// chart's own latest rate (the series carry both prices), or left out while
// none is known.
struct ChartThreshold
{
    double price = 0;  // in the chart's currency
    QString label;     // "> ￥150", "< $80", "+5%", "−5%" ("≈" when converted)
    bool armed = true; // false for a rule that fired and waits to be re-armed
    bool converted = false;

    bool operator==(const ChartThreshold &) const = default;
};

namespace ChartThresholds {

// `marketName` as the rules store it (the catalogue's name); `cnyPerUsd` the
// yuan per dollar of the chart's last point with both prices, NaN for none.
// Rules of no known currency or no number are left out, as the check leaves
// them; in the order stored.
QList<ChartThreshold> forMarket(const QList<AlertRule> &rules, const QString &marketName,
                                DisplayCurrency currency, double cnyPerUsd);

} // namespace ChartThresholds
