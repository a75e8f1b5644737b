#include "StatusCommand.h"

#include "CommandOptions.h"
#include "FeedRun.h"
#include "ServerHintLine.h"
#include "StatusReport.h"
#include "TerminalOutput.h"
#include "refresh/MarketFeed.h"
#include "refresh/RefreshInterval.h"
#include "settings/DefaultSettings.h"
#include "settings/SettingsStore.h"
#include "settings/UserSettings.h"

CliCommand StatusCommand::command()
{
    return {QStringLiteral("status"), QStringLiteral("Print the status item's text and colour."),
            [](const QStringList &arguments, CommandContext &context) {
                return run(arguments, context);
            }};
}

int StatusCommand::run(const QStringList &arguments, CommandContext &context, FILE *out)
{
    int exitCode = 0;
    const auto options = CommandOptions::parse(
        arguments,
        QStringLiteral("The status item's text: the status-bar market's last price. A failed "
                       "fetch prints a line of the chosen format too (class \"error\") and, "
                       "without --watch, exits with 1."),
        &exitCode, CommandOptions::Offer::Status);
    if (!options) {
        return exitCode;
    }

    SettingsStore &store = context.settings();
    DefaultSettings::registerDefaults(store);
    const UserSettings settings(store);
    TerminalOutput output(out);

    // Read at every refresh, like the tray, unless the call names its own.
    const auto marketKey = [&] {
        return options->market.isNull() ? settings.statusMarket() : options->market;
    };
    const auto currency = [&] {
        return options->currency ? options->currency : settings.displayCurrency();
    };
    const auto print = [&](const StatusReport &report) {
        if (options->format == CommandOptions::Format::Plain && options->watch &&
            output.isTerminal()) {
            output.showFrame(report.plainLine(output.useColor()));
        } else {
            // In a pipe each refresh is just the next line: an empty line
            // already means "no price", so there is no separator.
            output.write(report.render(options->format, output.useColor()));
        }
    };
    const auto show = [&](const TickerSnapshot &snapshot) {
        print(StatusReport::fromSnapshot(
            snapshot, marketKey(), currency(),
            StatusReport::staleAfter(RefreshInterval::currentTimerInterval(store)),
            UserSettings(store).priceDecimals()));
    };
    // The client has already put the "faild:" line on stderr; the line on
    // starting the server follows it.
    ServerHintLine hint(options->defaultAddress);
    const auto failed = [&](const FetchError &error) {
        print(StatusReport::fromFailure(error.reason, marketKey(), currency()));
        hint.afterFailure(error);
    };

    TickerClient client(options->baseUrl);
    MarketFeed feed(store, MarketFeed::fetchingFrom(client), context.alertDelivery());
    feed.setAlertsEnabled(options->alerts);
    QObject::connect(&feed, &MarketFeed::snapshotChanged, &feed, [&] { show(feed.snapshot()); });
    QObject::connect(&feed, &MarketFeed::fetchFailed, &feed, failed);
    return options->watch ? FeedRun::watching(feed) : FeedRun::once(feed);
}
