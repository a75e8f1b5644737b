#include "market/Price.h"

TVXPrice TVXPrice::priceWithUsd(const TickerValue &usd, const TickerValue &cny)
{
    TVXPrice price;
    price.m_usd = usd;
    price.m_cny = cny;
    return price;
}
