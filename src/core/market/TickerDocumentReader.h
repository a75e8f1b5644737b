#pragma once

#include "market/MarketQuote.h"

#include <QByteArray>
#include <QString>
#include <optional>

// Reads the ticker server's document into a snapshot with simdjson's
// on-demand parser. Only the members a record uses are converted; the others
// are passed over unread, so a value nobody reads (a number past a double's
// range, a broken escape) does not cost the fetch.
//
// Strings come out well formed: a lone surrogate escape, which JSON allows
// but UTF-8 cannot carry, reads as U+FFFD.
class TickerDocumentReader
{
public:
    // The bytes the parser may read past a body's end. A body with this much
    // room allocated after it is read where it lies; any other is copied.
    static constexpr qsizetype kPadding = 64;

    struct Result
    {
        // Set for a document whose top level is an object.
        std::optional<TickerSnapshot> snapshot;
        // Why there is none, otherwise.
        QString error;
    };

    // By value, which costs a reference count: the room after the bytes is
    // only visible on a QByteArray of our own.
    static Result read(QByteArray body);
};
