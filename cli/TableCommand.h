#pragma once

#include "CliCommand.h"
#include "CommandContext.h"
#include "market/PriceSeries.h"
#include "market/TickerValue.h"
#include "presentation/TableFooter.h"

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <optional>

class MarketTableModel;

// `tarvex-cli table [--json] [--currency C] [--watch] [--alerts] [--trend]`:
// the popover's market table; with --trend a column more, the last 24 hours
// of each market from the ticker server's history.
class TableCommand
{
public:
    TableCommand() = delete;

    static CliCommand command();
    // `arguments` starts with the subcommand's name.
    static int run(const QStringList &arguments, CommandContext &context, FILE *out = stdout);

    // A column after the model's: a text and a colour per row, the header's first.
    struct Column
    {
        QStringList texts;
        QList<QColor> colors;
    };
    // The sparkline column of `history` (none yet: empty cells), for the model's rows.
    static Column trendColumn(const MarketTableModel &model,
                              const std::optional<PriceHistoryReply> &history);
    static constexpr int kTrendWidth = 24; // one character an hour

    // Every row of the model, the header row first, then the update-time line
    // and the footer's lines, where it has any; `extra` is a column more.
    static QString renderText(const MarketTableModel &model, const TickerValue &updateTime,
                              bool color, const TableFooter &footer = {},
                              const Column *extra = nullptr);
    // {"updateTime": label text, "rows": [[{"text", "color": "#RRGGBB"}, ...], ...]}. Where
    // data is missing, and only there: a cell without a number has "text" null, "absent"
    // true and a "tooltip" saying why; "missing" lists the keys of the markets shown
    // without a record; "reason" ({"code", "text"}) says why no number is shown. In
    // yuan at a known rate, "rate" ({"usdCny", "date", "stale", "fixed", "text"}), and
    // "stale": true on each price made with a stale one. `extra` adds a cell to each row.
    static QJsonObject renderJson(const MarketTableModel &model, const TickerValue &updateTime,
                                  const TableFooter &footer = {}, const Column *extra = nullptr);
};
