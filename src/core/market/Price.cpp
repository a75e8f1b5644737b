#include "market/Price.h"

Price Price::priceWithUsd(const TickerValue &usd, const TickerValue &cny)
{
    Price price;
    price.m_usd = usd;
    price.m_cny = cny;
    return price;
}
