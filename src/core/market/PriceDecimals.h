#pragma once

#include "market/TickerValue.h"

#include <QList>
#include <QString>
#include <QVariant>

// How many decimals a price shows: none (the whole number, the default), a
// fixed count, or "auto", enough for four significant digits ($71.37,
// ￥4341). Digits beyond are cut, never rounded up, as the whole-number
// display cuts the fraction. Volumes are not prices: they stay whole.
class PriceDecimals
{
public:
    // More would only show the server's noise.
    static constexpr int kMaxPlaces = 8;

    // The whole number.
    PriceDecimals() = default;
    static PriceDecimals fixed(int places);
    static PriceDecimals automatic();

    // The choices the General pane offers, in its order: 0, 1, 2, 4, auto.
    static QList<PriceDecimals> choices();

    // Stored as a number of places or the text "auto"; anything else, or
    // nothing, is the whole number.
    static PriceDecimals fromStored(const QVariant &stored);
    QVariant toStored() const;
    // "0", "1", "2", "4" or "自动" (translated).
    QString label() const;

    bool isAutomatic() const { return m_automatic; }
    // The fixed count; 0 for auto.
    int places() const { return m_places; }
    // The places `value` gets: the fixed count, or for auto as many as four
    // significant digits need.
    int placesFor(const TickerValue &value) const;

    // The price as shown. The digits before the point are always those of
    // the whole-number reading (integerValue, saturating at 64 bits); the
    // fraction is the value's own decimal digits, cut and padded with zeros.
    // An absent value reads as 0.
    QString format(const TickerValue &value) const;

    bool operator==(const PriceDecimals &) const = default;

private:
    int m_places = 0;
    bool m_automatic = false;
};
