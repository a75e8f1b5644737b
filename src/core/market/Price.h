#pragma once

#include "market/DisplayCurrency.h"
#include "market/TickerValue.h"

// One price in the two currencies the ticker server quotes.
class Price
{
public:
    Price() = default;
    static Price priceWithUsd(const TickerValue &usd, const TickerValue &cny);

    const TickerValue &usd() const { return m_usd; }
    void setUsd(const TickerValue &usd) { m_usd = usd; }
    const TickerValue &cny() const { return m_cny; }
    void setCny(const TickerValue &cny) { m_cny = cny; }
    // For a reader that fills the price in place.
    TickerValue &usdField() { return m_usd; }
    TickerValue &cnyField() { return m_cny; }

    const TickerValue &inCurrency(DisplayCurrency currency) const
    {
        return currency == DisplayCurrency::Cny ? m_cny : m_usd;
    }

    bool operator==(const Price &other) const = default;

private:
    TickerValue m_usd;
    TickerValue m_cny;
};
