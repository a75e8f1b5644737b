#pragma once

#include "market/Price.h"
#include "market/TickerValue.h"

#include <QMap>

// The ticker of one market at one fetch, beside the server's previous reading.
// Values are kept as received; readers convert them where they use them.
// A price the reply lacked is a TVXPrice with both members absent.
class TVXAgent
{
public:
    // Each field: its getter, its setter, and getterField() for a reader that
    // fills the record in place.
#define TVX_FIELD(Type, getter, setter, member)                                                    \
    const Type &getter() const                                                                     \
    {                                                                                              \
        return member;                                                                             \
    }                                                                                              \
    void setter(const Type &value)                                                                 \
    {                                                                                              \
        member = value;                                                                            \
    }                                                                                              \
    Type &getter##Field()                                                                          \
    {                                                                                              \
        return member;                                                                             \
    }

    TVX_FIELD(TickerValue, symbol, setSymbol, m_symbol)
    TVX_FIELD(TickerValue, exchange, setExchange, m_exchange)
    TVX_FIELD(TickerValue, exchangeAlias, setExchangeAlias, m_exchangeAlias)
    TVX_FIELD(TickerValue, volume, setVolume, m_volume)
    TVX_FIELD(TickerValue, preVolume, setPreVolume, m_preVolume)
    TVX_FIELD(TVXPrice, lastPrice, setLastPrice, m_lastPrice)
    TVX_FIELD(TVXPrice, highPrice, setHighPrice, m_highPrice)
    TVX_FIELD(TVXPrice, lowPrice, setLowPrice, m_lowPrice)
    TVX_FIELD(TVXPrice, bidPrice, setBidPrice, m_bidPrice)
    TVX_FIELD(TVXPrice, askPrice, setAskPrice, m_askPrice)
    TVX_FIELD(TVXPrice, preLastPrice, setPreLastPrice, m_preLastPrice)
    TVX_FIELD(TVXPrice, preHighPrice, setPreHighPrice, m_preHighPrice)
    TVX_FIELD(TVXPrice, preLowPrice, setPreLowPrice, m_preLowPrice)
    TVX_FIELD(TVXPrice, preBidPrice, setPreBidPrice, m_preBidPrice)
    TVX_FIELD(TVXPrice, preAskPrice, setPreAskPrice, m_preAskPrice)
    // Seconds since the market's values changed, where the server says so.
    TVX_FIELD(TickerValue, age, setAge, m_age)
    // The 24-hour opening price, where the server gives one ("open").
    TVX_FIELD(TVXPrice, openPrice, setOpenPrice, m_openPrice)
#undef TVX_FIELD

    bool operator==(const TVXAgent &other) const = default;

private:
    TickerValue m_symbol;
    TickerValue m_exchange;
    TickerValue m_exchangeAlias;
    TickerValue m_volume;
    TickerValue m_preVolume;
    TVXPrice m_lastPrice;
    TVXPrice m_highPrice;
    TVXPrice m_lowPrice;
    TVXPrice m_bidPrice;
    TVXPrice m_askPrice;
    TVXPrice m_preLastPrice;
    TVXPrice m_preHighPrice;
    TVXPrice m_preLowPrice;
    TVXPrice m_preBidPrice;
    TVXPrice m_preAskPrice;
    TickerValue m_age;
    TVXPrice m_openPrice;
};

// Agent key -> record. Implicitly shared, so handing a snapshot around copies nothing.
using TVXAgentMap = QMap<QString, TVXAgent>;

// The result of one successful fetch.
struct TickerSnapshot
{
    TVXAgentMap records;
    TickerValue updateTime;
};
