#pragma once

#include "live/LiveQuote.h"

#include <QString>

// What a quote must be to be served, so that no wrong number reaches a
// user's screen or alert: a quote that breaks a rule is refused like a failed
// poll (its market keeps its last good values for a while, then leaves).
class QuoteCheck
{
public:
    // No value of ours comes near a billion: Bitcoin's whole supply is 21
    // million coins and Litecoin's 84 million, so a price of a billion dollars
    // a coin, or a day's volume of a billion coins, is a unit mix-up or
    // garbage. Far below 2^53 too, where a yuan price would lose its cents.
    static constexpr double kMostValue = 1e9;
    // How far the last price may lie beyond the quote's own 24-hour high or
    // low. The two are kept apart upstream (the range is recomputed on a
    // schedule of its own), so a last a little outside is normal for a few
    // seconds; a tenth beyond is more than these markets move in that time,
    // and means a reply that mixes up pairs, units or fields.
    static constexpr double kRangeSlack = 0.10;

    // Why `quote` is not to be served; empty when it may be: a last price of
    // 0 or below, a value beyond kMostValue, a price that would show as $0
    // (below one dollar: the display shows whole numbers), a bid above the
    // ask, a high below the low, a last more than kRangeSlack beyond the high
    // or the low.
    static QString refusal(const LiveQuote &quote);
    // Why it is not to be served in yuan at `usdToCny`: a price that would show as 0 yuan.
    static QString refusalInYuan(const LiveQuote &quote, double usdToCny);
};
