#pragma once

#include "CliCommand.h"
#include "CommandContext.h"
#include "market/PriceSeries.h"

#include <QString>
#include <QStringList>
#include <cstdio>

// `tarvex-cli history MARKET [--range 24h|7d|30d] [--json|--csv]`: the
// points of one market's history, as the ticker server keeps them.
class HistoryCommand
{
public:
    HistoryCommand() = delete;

    enum class Format
    {
        Plain, // a line per point: local time, dollars, yuan
        Csv,   // time,unix,usd,cny with a header line; empty where unknown
        Json   // {"market", "range", "resolution", "time": [...], "usd": [...], "cny": [...]}
    };

    static CliCommand command();
    // `arguments` starts with the subcommand's name.
    static int run(const QStringList &arguments, CommandContext &context, FILE *out = stdout);

    static QString render(const QString &market, const PriceHistoryReply &reply, Format format);
};
