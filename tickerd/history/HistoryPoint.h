#pragma once

#include <QtGlobal>

// One point of a market's history: when, and its price in both currencies
// (NaN where that currency was not known).
struct HistoryPoint
{
    qint64 time = 0; // unix seconds
    double usd = 0;
    double cny = 0;
};
