#pragma once

#include "CliCommand.h"
#include "CommandContext.h"
#include "market/TickerValue.h"
#include "presentation/TableFooter.h"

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

    // Every row of the model, the header row first, then the update-time line
    // and the footer's lines, where it has any.
    static QString renderText(const MarketTableModel &model, const TickerValue &updateTime,
                              bool color, const TableFooter &footer = {});
    // {"updateTime": label text, "rows": [[{"text", "color": "#RRGGBB"}, ...], ...]}. Where
    // data is missing, and only there: a cell without a number has "text" null, "absent"
    // true and a "tooltip" saying why; "missing" lists the keys of the markets shown
    // without a record; "reason" ({"code", "text"}) says why no number is shown. In
    // yuan at a known rate, "rate" ({"usdCny", "date", "stale", "fixed", "text"}), and
    // "stale": true on each price made with a stale one.
    static QJsonObject renderJson(const MarketTableModel &model, const TickerValue &updateTime,
                                  const TableFooter &footer = {});
};
