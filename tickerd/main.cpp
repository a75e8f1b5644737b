#include "tickerd/TickerServer.h"
#include "tickerd/TickerdOptions.h"
#include "tickerd/live/LiveTickerFeed.h"

#include <QCoreApplication>
#include <QFile>
#include <QNetworkProxyFactory>
#include <QRandomGenerator>
#include <cstdio>
#include <memory>

namespace {

// Real prices: polls start at once and go on by themselves; the server only reads the feed.
std::unique_ptr<LiveTickerFeed> startLiveFeed(const TickerdOptions &options)
{
    // HTTPS_PROXY / https_proxy and no_proxy, as the rest of the system has them.
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    LiveTickerFeed::Settings settings;
    settings.pollInterval = std::chrono::seconds(options.pollIntervalSeconds);
    settings.staleAfter = std::chrono::seconds(options.staleAfterSeconds);
    settings.sourceUrls = options.sources;
    if (options.usdToCnyGiven) {
        settings.fixedUsdToCny = options.usdToCny;
    }
    auto feed = std::make_unique<LiveTickerFeed>(settings);
    feed->start();
    return feed;
}

QString liveBanner(const TickerdOptions &options)
{
    QString banner = QStringLiteral("live, polling every %1 s").arg(options.pollIntervalSeconds);
    if (options.usdToCnyGiven) {
        banner += QStringLiteral(", 1 USD = %1 CNY").arg(options.usdToCny);
    }
    return banner;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarvex-tickerd"));

    const TickerdOptions::Parsed parsed = TickerdOptions::parse(QCoreApplication::arguments());
    if (!parsed.options) {
        std::fputs(qPrintable(parsed.message), parsed.exitCode == 0 ? stdout : stderr);
        return parsed.exitCode;
    }
    const TickerdOptions &options = *parsed.options;

    const quint32 seed = options.seed.value_or(QRandomGenerator::global()->generate());
    TickerServer server(seed, options.usdToCny);
    if (!options.fixture.isEmpty()) {
        QFile file(options.fixture);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "tarvex-tickerd: cannot read %s: %s\n",
                         qPrintable(options.fixture), qPrintable(file.errorString()));
            return 1;
        }
        server.setFixture(file.readAll());
    }
    std::unique_ptr<LiveTickerFeed> feed;
    if (options.live) {
        feed = startLiveFeed(options);
        server.setSource(feed.get());
    }
    const quint16 port = server.listen(options.bind, options.port);
    if (port == 0) {
        std::fprintf(stderr, "tarvex-tickerd: cannot listen on %s port %u\n",
                     qPrintable(options.bind.toString()), unsigned(options.port));
        return 1;
    }
    const QString host = options.bind.protocol() == QAbstractSocket::IPv6Protocol
                             ? u'[' + options.bind.toString() + u']'
                             : options.bind.toString();
    // Tests and scripts read the port from this line.
    std::printf(
        "tarvex-tickerd listening on http://%s:%u/ (%s)\n", qPrintable(host), unsigned(port),
        qPrintable(options.live ? liveBanner(options)
                   : options.fixture.isEmpty()
                       ? QStringLiteral("seed %1, 1 USD = %2 CNY").arg(seed).arg(options.usdToCny)
                       : QStringLiteral("fixture %1").arg(options.fixture)));
    std::fflush(stdout);
    return app.exec();
}
