#pragma once

#include "CliCommand.h"
#include "CommandContext.h"
#include "market/PriceSeries.h"
#include "market/TickerValue.h"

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

    // Every row of the model, the header row first, then the update-time line.
    static QString renderText(const MarketTableModel &model, const TickerValue &updateTime,
                              bool color, const Column *extra = nullptr);
    // {"updateTime": label text, "rows": [[{"text", "color": "#RRGGBB"}, ...], ...]}
    static QJsonObject renderJson(const MarketTableModel &model, const TickerValue &updateTime,
                                  const Column *extra = nullptr);
};
