#pragma once

#include "market/TickerValue.h"

// The rate a live server makes its yuan prices with (the document's "rate"):
// yuan per US dollar, the business day it is of, how old it is, and whether
// that is too old for the yuan prices to be trusted.
struct UsdCnyRate
{
    // Absent while the server knows no rate yet ("rate": null): it then
    // sends no yuan prices.
    TickerValue usdCny;
    // The day as the server sent it ("2026-12-18"); absent for a fixed rate.
    TickerValue date;
    // Whole seconds; absent for a fixed rate.
    TickerValue age;
    // Past seven days: yuan prices are stale, however fresh the dollars.
    bool stale = false;
    // Given on the server's command line: no date, no age, never stale.
    bool fixed = false;

    bool isKnown() const { return !usdCny.isAbsent(); }

    bool operator==(const UsdCnyRate &other) const = default;
};
