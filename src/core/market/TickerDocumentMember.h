#pragma once

#include "market/MarketQuote.h"

// A member name of the ticker document that the snapshot uses, and where in a
// record its value is read into: a scalar, a price, or (for the few names with
// a place of their own) neither.
struct TickerDocumentMember
{
    const char *text;
    qsizetype length;
    TickerValue &(MarketQuote::*value)();
    Price &(MarketQuote::*price)();
    // The first eight bytes of the name, to tell most names apart at once.
    quint64 head;

    static constexpr qsizetype kLongestName = 14;

    // The member of that name, or null for a name the snapshot does not use.
    static const TickerDocumentMember *named(const char *text, qsizetype length);

    static const TickerDocumentMember *const time;
    static const TickerDocumentMember *const tickers;
    static const TickerDocumentMember *const usd;
    static const TickerDocumentMember *const cny;
    static const TickerDocumentMember *const ask;
};
