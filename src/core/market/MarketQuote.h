#pragma once

#include "market/Price.h"
#include "market/SourceCounts.h"
#include "market/TickerValue.h"
#include "market/UsdCnyRate.h"

#include <QMap>
#include <optional>

// The ticker of one market at one fetch, beside the server's previous reading.
// Values are kept as received; readers convert them where they use them.
// A price the reply lacked is a Price with both members absent.
class MarketQuote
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
    TVX_FIELD(Price, lastPrice, setLastPrice, m_lastPrice)
    TVX_FIELD(Price, highPrice, setHighPrice, m_highPrice)
    TVX_FIELD(Price, lowPrice, setLowPrice, m_lowPrice)
    TVX_FIELD(Price, bidPrice, setBidPrice, m_bidPrice)
    TVX_FIELD(Price, askPrice, setAskPrice, m_askPrice)
    TVX_FIELD(Price, preLastPrice, setPreLastPrice, m_preLastPrice)
    TVX_FIELD(Price, preHighPrice, setPreHighPrice, m_preHighPrice)
    TVX_FIELD(Price, preLowPrice, setPreLowPrice, m_preLowPrice)
    TVX_FIELD(Price, preBidPrice, setPreBidPrice, m_preBidPrice)
    TVX_FIELD(Price, preAskPrice, setPreAskPrice, m_preAskPrice)
    // Seconds since the market's values changed, where the server says so.
    TVX_FIELD(TickerValue, age, setAge, m_age)
    // The 24-hour opening price, where the server gives one ("open").
    TVX_FIELD(Price, openPrice, setOpenPrice, m_openPrice)
#undef TVX_FIELD

    bool operator==(const MarketQuote &other) const = default;

private:
    TickerValue m_symbol;
    TickerValue m_exchange;
    TickerValue m_exchangeAlias;
    TickerValue m_volume;
    TickerValue m_preVolume;
    Price m_lastPrice;
    Price m_highPrice;
    Price m_lowPrice;
    Price m_bidPrice;
    Price m_askPrice;
    Price m_preLastPrice;
    Price m_preHighPrice;
    Price m_preLowPrice;
    Price m_preBidPrice;
    Price m_preAskPrice;
    TickerValue m_age;
    Price m_openPrice;
};

// Market key -> record. Implicitly shared, so handing a snapshot around copies nothing.
using MarketQuoteMap = QMap<QString, MarketQuote>;

// The result of one successful fetch.
struct TickerSnapshot
{
    MarketQuoteMap records;
    TickerValue updateTime;
    // Where the server sends them (a live one does; the others leave them
    // out): the rate of its yuan prices, one without a usdCny while it knows
    // none yet, and the state of its exchanges.
    std::optional<UsdCnyRate> rate = std::nullopt;
    std::optional<SourceCounts> sources = std::nullopt;
};
