#pragma once

#include "CliCommand.h"
#include "CommandContext.h"
#include "market/TickerValue.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <cstdio>

class MarketTableModel;

// `tarvex-cli table [--json] [--currency C] [--watch] [--alerts]`: the
// popover's market table.
class TableCommand
{
public:
    TableCommand() = delete;

    static CliCommand command();
    // `arguments` starts with the subcommand's name.
    static int run(const QStringList &arguments, CommandContext &context, FILE *out = stdout);

    // Every row of the model, the header row first, then the update-time line.
    static QString renderText(const MarketTableModel &model, const TickerValue &updateTime,
                              bool color);
    // {"updateTime": label text, "rows": [[{"text", "color": "#RRGGBB"}, ...], ...]}
    static QJsonObject renderJson(const MarketTableModel &model, const TickerValue &updateTime);
};
