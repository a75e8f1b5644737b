#pragma once

#include <QtGlobal>

// The state of a live server's exchanges (the document's "sources"), which
// says why a table may be empty.
struct SourceCounts
{
    // The exchanges it polls.
    qint64 total = 0;
    // Those whose last poll brought no good quote for a market of theirs.
    qint64 failing = 0;
    // Those that have not answered since the server started.
    qint64 waiting = 0;

    bool operator==(const SourceCounts &other) const = default;
};
