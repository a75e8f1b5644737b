#pragma once

#include "market/PriceSeries.h"

#include <QByteArray>
#include <QString>
#include <optional>

// Reads the ticker server's history document (GET /history) into a series
// per market with simdjson's on-demand parser: a day of ten-second points for
// a full table is some 100,000 numbers, read once per poll.
//
// A document is refused whole when it is not a JSON object, has no "markets"
// object, or a market's arrays are not arrays of the same length, a time is
// not a whole number or the times do not increase: the client then keeps
// what it had. A price that is null (or of any other type than a number)
// reads as NaN, "not known".
class HistoryDocumentReader
{
public:
    struct Result
    {
        std::optional<PriceHistoryReply> reply;
        // Why there is none, otherwise.
        QString error;
    };

    static Result read(const QByteArray &body);
};
