#pragma once

#include <QtGlobal>
#include <optional>

// One market's ticker as a source reported it, in the quote currency (US
// dollars or USDT, which we price as dollars); volume in the base coin. A
// value the source left out, or sent as zero or below, is absent.
struct LiveQuote
{
    double last = 0;
    std::optional<double> bid;
    std::optional<double> ask;
    std::optional<double> high;
    std::optional<double> low;
    std::optional<double> volume;
    std::optional<double> open; // the price 24 hours ago, where the source gives it
    // When the exchange says these values are of (ms since the epoch), where its reply says.
    std::optional<qint64> timeMs;

    bool operator==(const LiveQuote &other) const = default;
};
