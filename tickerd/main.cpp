#include "ExitSignals.h"
#include "SocketActivation.h"
#include "TickerServer.h"
#include "TickerdOptions.h"
#include "documents/FixtureTickerSource.h"
#include "documents/SimulatedHistory.h"
#include "documents/SimulatedTickerSource.h"
#include "history/HistoryDatabase.h"
#include "history/HistoryEndpoint.h"
#include "history/PriceHistory.h"
#include "live/LiveTickerFeed.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <cstdio>
#include <memory>
#include <sys/resource.h>

namespace {

// The soft descriptor limit is often 1024, far below what a server with many
// clients needs; the hard limit is ours to take.
void raiseDescriptorLimit()
{
    rlimit limit{};
    // A process may raise its soft limit up to the hard one without privileges: soft 1024 with
    // hard 4096 becomes 4096. If either call fails, startup goes on with the old limit.
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// Real prices: polls start at once and go on by themselves; the server only reads the feed.
std::unique_ptr<LiveTickerFeed> startLiveFeed(const TickerdOptions &options, PriceHistory *history)
{
    LiveTickerFeed::Settings settings;
    settings.pollInterval = std::chrono::seconds(options.pollIntervalSeconds);
    settings.staleAfter = std::chrono::seconds(options.staleAfterSeconds);
    settings.sourceUrls = options.sources;
    if (options.usdToCnyGiven) {
        settings.fixedUsdToCny = options.usdToCny;
    }
    auto feed = std::make_unique<LiveTickerFeed>(settings);
    if (history) {
        QObject::connect(feed.get(), &LiveTickerFeed::cyclePrices, feed.get(),
                         [history](const PriceCycle &cycle) { history->record(cycle); });
    }
    feed->start();
    return feed;
}

QString liveBanner(const TickerdOptions &options)
{
    QString banner = QStringLiteral("live, polling every %1 s").arg(options.pollIntervalSeconds);
    // Shows the rate only when it is fixed, matching startLiveFeed: 30 s and 7.1 give "live,
    // polling every 30 s, 1 USD = 7.1 CNY".
    if (options.usdToCnyGiven) {
        banner += QStringLiteral(", 1 USD = %1 CNY").arg(options.usdToCny);
    }
    return banner;
}

// The history the options ask for, or none; a database that cannot be had
// leaves the history in memory, with a warning.
std::unique_ptr<PriceHistory> openHistory(const TickerdOptions &options, QString *describe)
{
    using History = TickerdOptions::History;
    History mode = options.history;
    if (mode == History::Default) {
        mode = options.live                ? History::File
               : options.fixture.isEmpty() ? History::Memory
                                           : History::None;
    }
    if (mode == History::None) {
        return nullptr;
    }
    if (mode == History::Memory) {
        *describe += QStringLiteral(", history in memory");
        return std::make_unique<PriceHistory>();
    }
    const QString path =
        options.historyPath.isEmpty() ? HistoryDatabase::defaultPath() : options.historyPath;
    QString message;
    std::unique_ptr<HistoryDatabase> database = HistoryDatabase::open(path, &message);
    if (!message.isEmpty()) {
        std::fprintf(stderr, "tarvex-tickerd: history: %s\n", qPrintable(message));
    }
    if (!database) {
        *describe += QStringLiteral(", history in memory");
        return std::make_unique<PriceHistory>();
    }
    *describe += QStringLiteral(", history in %1").arg(path);
    return std::make_unique<PriceHistory>(std::move(database));
}

} // namespace

int main(int argc, char *argv[])
{
    // First, before anything could open a descriptor or start a thread.
    const std::optional<int> activated = SocketActivation::takeListeningDescriptor();
    ExitSignals::block();
    raiseDescriptorLimit();
    // Qt's own event loop, not GLib's: nothing here needs GLib's, and each
    // wake-up of its loop costs about twice as much (a fifth of a poll cycle).
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB")) {
        qputenv("QT_NO_GLIB", "1");
    }

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarvex-tickerd"));

    const TickerdOptions::Parsed parsed = TickerdOptions::parse(QCoreApplication::arguments());
    if (!parsed.options) {
        std::fputs(qPrintable(parsed.message), parsed.exitCode == 0 ? stdout : stderr);
        return parsed.exitCode;
    }
    const TickerdOptions &options = *parsed.options;

    const quint32 seed = options.seed.value_or(QRandomGenerator::global()->generate());
    // The history first: it outlives the sources that feed it.
    QString historyText;
    const std::unique_ptr<PriceHistory> history = openHistory(options, &historyText);
    std::unique_ptr<TickerDocumentSource> source;
    QString describe;
    std::unique_ptr<HistoryEndpoint> historyEndpoint;
    std::unique_ptr<SimulatedHistory> simulatedHistory;
    if (options.live) {
        auto feed = startLiveFeed(options, history.get());
        if (history) {
            historyEndpoint =
                std::make_unique<HistoryEndpoint>(*history, options.pollIntervalSeconds);
        }
        source = std::move(feed);
        describe = liveBanner(options);
    } else if (!options.fixture.isEmpty()) {
        QFile file(options.fixture);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "tarvex-tickerd: cannot read %s: %s\n",
                         qPrintable(options.fixture), qPrintable(file.errorString()));
            return 1;
        }
        source = std::make_unique<FixtureTickerSource>(file.readAll());
        describe = QStringLiteral("fixture %1").arg(options.fixture);
    } else {
        auto simulated = std::make_unique<SimulatedTickerSource>(seed, options.usdToCny);
        if (history) {
            simulatedHistory = std::make_unique<SimulatedHistory>(*simulated, *history, seed);
            simulatedHistory->start();
            historyEndpoint =
                std::make_unique<HistoryEndpoint>(*history, SimulatedHistory::kCycleSeconds);
        }
        source = std::move(simulated);
        describe = QStringLiteral("seed %1, 1 USD = %2 CNY").arg(seed).arg(options.usdToCny);
    }
    if (historyEndpoint) {
        describe += historyText;
    }

    // A signal to end ends the event loop, so that the server stops as it
    // stops any other way and removes the socket it made.
    ExitSignals exitSignals;
    QObject::connect(&exitSignals, &ExitSignals::received, &app, &QCoreApplication::quit);

    TickerServer server(*source);
    server.setHistory(historyEndpoint.get());
    bool listening = false;
    if (activated) {
        listening = server.listenOnDescriptor(*activated);
    } else if (!options.socketPath.isEmpty()) {
        listening = server.listenOnPath(options.socketPath);
    } else {
        listening = server.listen(options.bind, options.port) != 0;
    }
    if (!listening) {
        if (activated) {
            std::fprintf(stderr, "tarvex-tickerd: cannot serve on the passed socket: %s\n",
                         qPrintable(server.errorString()));
        } else if (!options.socketPath.isEmpty()) {
            std::fprintf(stderr, "tarvex-tickerd: cannot listen on %s: %s\n",
                         qPrintable(options.socketPath), qPrintable(server.errorString()));
        } else {
            std::fprintf(stderr, "tarvex-tickerd: cannot listen on %s port %u: %s\n",
                         qPrintable(options.bind.toString()), unsigned(options.port),
                         qPrintable(server.errorString()));
        }
        return 1;
    }
    if (activated) {
        describe += QStringLiteral(", socket passed in by the service manager");
    }
    // Tests and scripts read the address from this line.
    std::printf("tarvex-tickerd listening on %s (%s)\n", qPrintable(server.baseUrl()),
                qPrintable(describe));
    std::fflush(stdout);
    return app.exec();
}
