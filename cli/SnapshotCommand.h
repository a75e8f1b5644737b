#pragma once

#include "CliCommand.h"
#include "market/MarketQuote.h"

#include <QByteArray>
#include <QStringList>

// `tarvex-cli snapshot`: fetches once and prints the ticker snapshot as one
// JSON object, every ticker value as received.
class SnapshotCommand
{
public:
    SnapshotCommand() = delete;

    static CliCommand command();
    static int run(const QStringList &arguments);

    // {"time": ..., "records": {"<key>": {"symbol": ..., ..., "preAskPrice": {...}}}},
    // members in this fixed order; absent values are null.
    static QByteArray toJson(const TickerSnapshot &snapshot, bool indented);
};
