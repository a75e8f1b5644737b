#pragma once

#include "market/TickerValue.h"

// Whether a value rose since its previous reading: 1 rose, -1 fell, 0
// unchanged or not comparable. The table's cells and the status item's colour
// both follow it.
inline int priceTrend(const TickerValue &previous, const TickerValue &current)
{
    const double d = current.doubleValue() - previous.doubleValue();
    if (d > 0) {
        return 1;
    }
    if (d < 0) {
        return -1;
    }
    return 0;
}
