#include "TableCommand.h"

#include "CommandOptions.h"
#include "FeedRun.h"
#include "ServerHintLine.h"
#include "SparklineText.h"
#include "TerminalOutput.h"
#include "market/HistoryClient.h"
#include "presentation/MarketTableModel.h"
#include "presentation/TrendColors.h"
#include "refresh/MarketFeed.h"
#include "settings/DefaultSettings.h"
#include "settings/SettingsStore.h"
#include "settings/UserSettings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

namespace {

// How often a watching table asks for the history again: its last step is an hour.
constexpr int kTrendRefreshMs = 60 * 1000;
// A point per five minutes is plenty for a character per hour, and a
// twentieth of the points kept.
constexpr int kTrendStep = 300;

} // namespace

TableCommand::Column TableCommand::trendColumn(const MarketTableModel &model,
                                               const std::optional<PriceHistoryReply> &history)
{
    Column column;
    column.texts.append(QCoreApplication::translate("TableCommand", "走势"));
    column.colors.append(model.cellColor(0, MarketTableModel::NameColumn));
    const bool usd = model.currency() == DisplayCurrency::Usd;
    for (int row = 1; row < model.rowCount(); ++row) {
        const PriceSeries series =
            history ? history->markets.value(model.keyForRow(row)) : PriceSeries();
        const QList<double> &prices = usd ? series.usd : series.cny;
        QString line = history
                           ? SparklineText::render(series.times, prices, history->to - 24 * 3600,
                                                   history->to, kTrendWidth)
                           : QString();
        // No point in the day at all: an empty cell, as for no history.
        if (line.trimmed().isEmpty()) {
            line.clear();
        }
        column.texts.append(line);
        column.colors.append(TrendColors::table(SparklineText::trend(series.times, prices)));
    }
    return column;
}

QString TableCommand::renderText(const MarketTableModel &model, const TickerValue &updateTime,
                                 bool color, const TableFooter &footer, const Column *extra)
{
    const int rows = model.rowCount();
    const int modelColumns = model.columnCount();
    const int columns = modelColumns + (extra ? 1 : 0);
    const auto cellText = [&model, modelColumns, extra](int r, int c) {
        return TerminalOutput::visible(c < modelColumns ? model.cellText(r, c)
                                                        : extra->texts.value(r));
    };
    const auto cellColor = [&model, modelColumns, extra](int r, int c) {
        return c < modelColumns ? model.cellColor(r, c) : extra->colors.value(r);
    };
    QList<int> widths(columns, 0);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            widths[c] = qMax(widths[c], TerminalOutput::displayWidth(cellText(r, c)));
        }
    }
    QString text;
    for (int r = 0; r < rows; ++r) {
        QString line;
        for (int c = 0; c < columns; ++c) {
            if (c > 0) {
                line += QStringLiteral("  ");
            }
            // Names and the trend line start at the left; numbers end at the right.
            const bool left = c == MarketTableModel::NameColumn || c >= modelColumns;
            const QString cell = TerminalOutput::pad(cellText(r, c), widths[c], !left);
            line += color ? TerminalOutput::colored(cell, cellColor(r, c)) : cell;
        }
        if (extra) {
            // A line whose last cells are blank (no history) ends at its last character.
            while (line.endsWith(u' ')) {
                line.chop(1);
            }
        }
        text += line + u'\n';
    }
    // The time is the server's text, as it sent it.
    text += TerminalOutput::visible(MarketTableModel::updateTimeText(updateTime)) + u'\n';
    for (const QString &line : footer.lines()) {
        text += TerminalOutput::visible(line) + u'\n';
    }
    return text;
}

QJsonObject TableCommand::renderJson(const MarketTableModel &model, const TickerValue &updateTime,
                                     const TableFooter &footer, const Column *extra)
{
    QJsonArray rows;
    QJsonArray missing;
    for (int r = 0; r < model.rowCount(); ++r) {
        QJsonArray row;
        for (int c = 0; c < model.columnCount(); ++c) {
            QJsonObject cell{
                {QStringLiteral("text"), model.cellText(r, c)},
                {QStringLiteral("color"), CommandOptions::hexColor(model.cellColor(r, c))}};
            if (model.isCellAbsent(r, c)) {
                cell.insert(QStringLiteral("text"), QJsonValue::Null);
                cell.insert(QStringLiteral("absent"), true);
                cell.insert(QStringLiteral("tooltip"), model.cellToolTip(r, c));
            } else if (model.isCellStale(r, c)) {
                cell.insert(QStringLiteral("stale"), true);
            }
            row.append(cell);
        }
        if (extra) {
            row.append(QJsonObject{
                {QStringLiteral("text"), extra->texts.value(r)},
                {QStringLiteral("color"), CommandOptions::hexColor(extra->colors.value(r))}});
        }
        rows.append(row);
        if (r > 0 && !model.hasRecord(r)) {
            missing.append(model.keyForRow(r));
        }
    }
    QJsonObject json{{QStringLiteral("updateTime"), MarketTableModel::updateTimeText(updateTime)},
                     {QStringLiteral("rows"), rows}};
    if (!missing.isEmpty()) {
        json.insert(QStringLiteral("missing"), missing);
    }
    if (footer.reason != TableFooter::Reason::None) {
        json.insert(QStringLiteral("reason"),
                    QJsonObject{{QStringLiteral("code"), TableFooter::code(footer.reason)},
                                {QStringLiteral("text"), footer.reasonText}});
    }
    if (const std::optional<UsdCnyRate> &rate = footer.rate) {
        json.insert(QStringLiteral("rate"),
                    QJsonObject{{QStringLiteral("usdCny"), rate->usdCny.doubleValue()},
                                {QStringLiteral("date"), rate->date.toJson()},
                                {QStringLiteral("stale"), rate->stale},
                                {QStringLiteral("fixed"), rate->fixed},
                                {QStringLiteral("text"), footer.rateLine}});
    }
    return json;
}

CliCommand TableCommand::command()
{
    return {QStringLiteral("table"),
            QStringLiteral("Print the selected markets as the popover shows them."),
            [](const QStringList &arguments, CommandContext &context) {
                return run(arguments, context);
            }};
}

int TableCommand::run(const QStringList &arguments, CommandContext &context, FILE *out)
{
    int exitCode = 0;
    const auto options = CommandOptions::parse(
        arguments,
        QStringLiteral("The selected markets in the chosen currency, as the popover shows them."),
        &exitCode);
    if (!options) {
        return exitCode;
    }

    SettingsStore &store = context.settings();
    DefaultSettings::registerDefaults(store);
    // Like the popover, the selection is read once; the currency and the
    // decimals at every refresh.
    MarketTableModel model(store);
    TerminalOutput output(out);

    // --trend: the history of the table's markets, asked before the first
    // table and, when watching, again every minute; a server without history
    // says so once, and the column stays empty.
    std::optional<PriceHistoryReply> history;
    std::unique_ptr<HistoryClient> historyClient;
    QTimer historyTimer;
    bool noHistory = false;
    const auto fetchHistory = [&](const std::function<void()> &then) {
        QStringList markets = model.btcKeys() + model.ltcKeys();
        markets.removeDuplicates();
        if (noHistory || markets.isEmpty()) {
            then();
            return;
        }
        historyClient->fetch(
            markets, QStringLiteral("24h"),
            [&history, then](const PriceHistoryReply &reply) {
                history = reply;
                then();
            },
            [&noHistory, then](const HistoryClient::Failure &failure) {
                if (failure.noHistory) {
                    noHistory = true;
                    std::fprintf(stderr, "%s\n", qPrintable(HistoryClient::noHistoryText()));
                } else {
                    std::fprintf(stderr, "tarvex-cli table: history: %s\n",
                                 qPrintable(TerminalOutput::visible(failure.error.reason)));
                }
                then();
            },
            kTrendStep);
    };
    if (options->trend) {
        historyClient = std::make_unique<HistoryClient>(options->baseUrl);
        QEventLoop waiting;
        fetchHistory(
            [&waiting] { QMetaObject::invokeMethod(&waiting, "quit", Qt::QueuedConnection); });
        waiting.exec();
        if (options->watch) {
            historyTimer.setInterval(kTrendRefreshMs);
            QObject::connect(&historyTimer, &QTimer::timeout, [&] { fetchHistory([] {}); });
            historyTimer.start();
        }
    }

    const auto show = [&](const TickerSnapshot &snapshot) {
        const DisplayCurrency currency =
            options->currency.value_or(MarketTableModel::currencyFromSettings(store));
        model.setCurrency(currency);
        model.setDecimals(UserSettings(store).priceDecimals());
        model.setRecords(snapshot.records);
        model.setRate(snapshot.rate);
        // Only snapshots are shown: a failure is the "faild:" line.
        const TableFooter footer = TableFooter::of({snapshot, true, std::nullopt,
                                                    TableFooter::serverAddress(options->baseUrl),
                                                    model.btcKeys() + model.ltcKeys(), currency});
        std::optional<Column> trend;
        if (options->trend) {
            trend = trendColumn(model, history);
        }
        const Column *extra = trend ? &*trend : nullptr;
        if (options->json()) {
            output.write(TerminalOutput::visible(QString::fromUtf8(
                             QJsonDocument(renderJson(model, snapshot.updateTime, footer, extra))
                                 .toJson(QJsonDocument::Compact))) +
                         u'\n');
        } else if (options->watch) {
            output.showFrame(
                renderText(model, snapshot.updateTime, output.useColor(), footer, extra));
        } else {
            // Once: the table goes under what the terminal shows, which stays.
            output.write(renderText(model, snapshot.updateTime, output.useColor(), footer, extra));
        }
    };

    TickerClient client(options->baseUrl);
    MarketFeed feed(store, MarketFeed::fetchingFrom(client), context.alertDelivery());
    feed.setAlertsEnabled(options->alerts);
    // After a failed fetch the client has already put the "faild:" line on
    // stderr, under the last good table; the table stays until the next good
    // fetch.
    QObject::connect(&feed, &MarketFeed::snapshotChanged, &feed, [&] { show(feed.snapshot()); });
    ServerHintLine hint(options->defaultAddress);
    QObject::connect(&feed, &MarketFeed::fetchFailed, &feed,
                     [&hint](const FetchError &error) { hint.afterFailure(error); });
    return options->watch ? FeedRun::watching(feed) : FeedRun::once(feed);
}
