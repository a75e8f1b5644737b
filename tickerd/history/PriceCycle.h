#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>
#include <cmath>
#include <limits>

// The prices one cycle of the server brought, as history takes them: the
// cycle's time and, for each market that got a fresh quote in it, its last
// price in both currencies. A market that is missing had no fresh quote (its
// source failed, or is gone): the history has a gap there.
struct PriceCycle
{
    static constexpr double kUnknown = std::numeric_limits<double>::quiet_NaN();

    struct Price
    {
        QString market;
        double usd = kUnknown; // NaN: not known in that currency
        double cny = kUnknown;

        bool known() const { return !std::isnan(usd) || !std::isnan(cny); }
    };

    qint64 time = 0; // unix seconds
    QList<Price> prices;
};
