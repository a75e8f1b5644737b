#pragma once

#include <optional>

// One market's ticker as a source reported it, in the quote currency (US
// dollars or USDT, which we price as dollars); volume in the base coin.
struct LiveQuote
{
    double last = 0;
    double bid = 0;
    double ask = 0;
    double high = 0;
    double low = 0;
    double volume = 0;
    std::optional<double> open; // the price 24 hours ago, where the source gives it

    bool operator==(const LiveQuote &other) const = default;
};
