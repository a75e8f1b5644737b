#include "TableCommand.h"

#include "CommandOptions.h"
#include "FeedRun.h"
#include "ServerHintLine.h"
#include "TerminalOutput.h"
#include "presentation/MarketTableModel.h"
#include "refresh/MarketFeed.h"
#include "settings/DefaultSettings.h"
#include "settings/SettingsStore.h"
#include "settings/UserSettings.h"

#include <QJsonArray>
#include <QJsonDocument>

QString TableCommand::renderText(const MarketTableModel &model, const TickerValue &updateTime,
                                 bool color)
{
    const int rows = model.rowCount();
    const int columns = model.columnCount();
    const auto cellText = [&model](int r, int c) {
        return TerminalOutput::visible(model.cellText(r, c));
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
            const bool name = c == MarketTableModel::NameColumn;
            const QString cell = TerminalOutput::pad(cellText(r, c), widths[c], !name);
            line += color ? TerminalOutput::colored(cell, model.cellColor(r, c)) : cell;
        }
        text += line + u'\n';
    }
    // The time is the server's text, as it sent it.
    text += TerminalOutput::visible(MarketTableModel::updateTimeText(updateTime)) + u'\n';
    return text;
}

QJsonObject TableCommand::renderJson(const MarketTableModel &model, const TickerValue &updateTime)
{
    QJsonArray rows;
    for (int r = 0; r < model.rowCount(); ++r) {
        QJsonArray row;
        for (int c = 0; c < model.columnCount(); ++c) {
            row.append(QJsonObject{
                {QStringLiteral("text"), model.cellText(r, c)},
                {QStringLiteral("color"), CommandOptions::hexColor(model.cellColor(r, c))}});
        }
        rows.append(row);
    }
    return {{QStringLiteral("updateTime"), MarketTableModel::updateTimeText(updateTime)},
            {QStringLiteral("rows"), rows}};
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

    const auto show = [&](const TickerSnapshot &snapshot) {
        model.setCurrency(
            options->currency.value_or(MarketTableModel::currencyFromSettings(store)));
        model.setDecimals(UserSettings(store).priceDecimals());
        model.setRecords(snapshot.records);
        if (options->json()) {
            output.write(TerminalOutput::visible(
                             QString::fromUtf8(QJsonDocument(renderJson(model, snapshot.updateTime))
                                                   .toJson(QJsonDocument::Compact))) +
                         u'\n');
        } else if (options->watch) {
            output.showFrame(renderText(model, snapshot.updateTime, output.useColor()));
        } else {
            // Once: the table goes under what the terminal shows, which stays.
            output.write(renderText(model, snapshot.updateTime, output.useColor()));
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
