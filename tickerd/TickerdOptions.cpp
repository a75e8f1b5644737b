#include "TickerdOptions.h"

#include "TarvexConfig.h"
#include "TickerServer.h"
#include "documents/TickerDocumentGenerator.h"
#include "live/LiveTickerFeed.h"

#include <QCommandLineParser>
#include <algorithm>

TickerdOptions::Parsed TickerdOptions::parse(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A ticker server for Tarvex: answers GET /get_user_tickers with a ticker document.\n"
        "\n"
        "By default it simulates the twenty-five known markets: prices in USD and CNY that\n"
        "take a small random step at every request. It works offline.\n"
        "\n"
        "With --live it serves real prices for the twelve markets that trade today (Bitstamp\n"
        "BTC/USD; OKX and Gate BTC and LTC against USDT; HTX BTC/USDT; Kraken and Coinbase\n"
        "BTC and LTC against USD; Binance BTC and LTC against USDT), polled from the\n"
        "exchanges' public APIs every --poll-interval seconds whatever the number of clients.\n"
        "USDT pairs are priced as US dollars; yuan prices are dollars times the ECB's USD/CNY\n"
        "rate. A market whose source stops answering keeps its last values for --stale-after\n"
        "seconds, then leaves the document until the source answers again. HTTPS_PROXY is\n"
        "honoured.\n"
        "\n"
        "GET /history?markets=KEY,...&range=24h|7d|30d answers with the prices served: every\n"
        "cycle of the last 24 hours and one point per five minutes for 30 days."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version(QStringLiteral("version"),
                                     QStringLiteral("Show the version and exit."));
    const QCommandLineOption port(
        QStringLiteral("port"),
        QStringLiteral("Port to listen on (default %1; 0 picks a free one).")
            .arg(TickerServer::defaultPort()),
        QStringLiteral("port"));
    const QCommandLineOption bind(QStringLiteral("bind"),
                                  QStringLiteral("Address to listen on (default 127.0.0.1)."),
                                  QStringLiteral("address"));
    const QCommandLineOption socket(
        QStringLiteral("socket"),
        QStringLiteral("Listen on a unix socket at this absolute path instead of TCP: mode "
                       "0600, its directory made 0700 when missing, removed at exit. A "
                       "symbolic link, or anything there but a stale socket of yours, is "
                       "refused."),
        QStringLiteral("path"));
    const QCommandLineOption seed(
        QStringLiteral("seed"),
        QStringLiteral("Seed of the random walk, for repeatable prices (default: random)."),
        QStringLiteral("number"));
    const QCommandLineOption rate(
        QStringLiteral("usd-cny"),
        QStringLiteral("Yuan per US dollar (default %1; with --live: fetched, this fixes it).")
            .arg(TickerDocumentGenerator::kDefaultUsdToCny),
        QStringLiteral("rate"));
    const QCommandLineOption fixture(
        QStringLiteral("fixture"),
        QStringLiteral("Serve this file as it stands instead of generated documents."),
        QStringLiteral("file"));
    const QCommandLineOption live(
        QStringLiteral("live"),
        QStringLiteral("Serve real prices from the exchanges instead of simulated ones."));
    const QCommandLineOption pollInterval(
        QStringLiteral("poll-interval"),
        QStringLiteral("With --live: seconds between polls of the exchanges (default 10, at "
                       "least 1)."),
        QStringLiteral("seconds"));
    const QCommandLineOption staleAfter(
        QStringLiteral("stale-after"),
        QStringLiteral("With --live: seconds a failing source's markets keep their last values "
                       "(default 120, at least the poll interval)."),
        QStringLiteral("seconds"));
    const QCommandLineOption source(
        QStringLiteral("source"),
        QStringLiteral("With --live: ask NAME (%1) at URL's scheme, host and port, keeping its "
                       "own paths; for mirrors and proxies. Repeatable.")
            .arg(LiveTickerFeed::sourceNames().join(QStringLiteral(", "))),
        QStringLiteral("NAME=URL"));
    const QCommandLineOption history(
        QStringLiteral("history"),
        QStringLiteral("Where the price history served at /history is kept: \"memory\" (lost "
                       "at exit), \"none\" (no /history), or an absolute path of a SQLite "
                       "database. Default: with --live $XDG_STATE_HOME/tarvex/history.sqlite "
                       "(~/.local/state/tarvex/ when unset; $STATE_DIRECTORY under systemd), "
                       "for the simulation memory (30 made-up days at start), for a fixture "
                       "none."),
        QStringLiteral("where"));
    parser.addOptions({help, version, port, bind, socket, seed, rate, fixture, live, pollInterval,
                       staleAfter, source, history});

    Parsed parsed;
    auto fail = [&parsed, &parser](const QString &why) {
        parsed.message = why + u'\n' + parser.helpText();
        parsed.exitCode = 2;
        return parsed;
    };
    if (!parser.parse(arguments)) {
        return fail(parser.errorText());
    }
    if (parser.isSet(help)) {
        parsed.message = parser.helpText();
        return parsed;
    }
    if (parser.isSet(version)) {
        parsed.message = QStringLiteral("tarvex-tickerd %1\n").arg(QStringLiteral(TARVEX_VERSION));
        return parsed;
    }
    if (!parser.positionalArguments().isEmpty()) {
        return fail(QStringLiteral("Unexpected argument: %1").arg(parser.positionalArguments()[0]));
    }

    TickerdOptions options;
    options.port = TickerServer::defaultPort();
    options.usdToCny = TickerDocumentGenerator::kDefaultUsdToCny;
    if (parser.isSet(port)) {
        bool ok = false;
        const uint value = parser.value(port).toUInt(&ok);
        if (!ok || value > 65535) {
            return fail(QStringLiteral("Not a port: %1").arg(parser.value(port)));
        }
        options.port = quint16(value);
    }
    if (parser.isSet(bind)) {
        const QString text = parser.value(bind);
        options.bind =
            text == u"localhost" ? QHostAddress(QHostAddress::LocalHost) : QHostAddress(text);
        if (options.bind.isNull()) {
            return fail(QStringLiteral("Not an IP address: %1").arg(text));
        }
    }
    if (parser.isSet(socket)) {
        if (parser.isSet(port) || parser.isSet(bind)) {
            return fail(QStringLiteral("--socket listens instead of --port and --bind"));
        }
        options.socketPath = parser.value(socket);
        if (!options.socketPath.startsWith(u'/')) {
            return fail(QStringLiteral("Not an absolute path: %1").arg(options.socketPath));
        }
    }
    if (parser.isSet(seed)) {
        bool ok = false;
        options.seed = parser.value(seed).toUInt(&ok);
        if (!ok) {
            return fail(QStringLiteral("Not a seed (0 to 4294967295): %1").arg(parser.value(seed)));
        }
    }
    if (parser.isSet(rate)) {
        bool ok = false;
        options.usdToCny = parser.value(rate).toDouble(&ok);
        if (!ok || !(options.usdToCny > 0) || options.usdToCny > 1e6) {
            return fail(QStringLiteral("Not an exchange rate: %1").arg(parser.value(rate)));
        }
    }
    options.usdToCnyGiven = parser.isSet(rate);
    options.fixture = parser.value(fixture);

    options.live = parser.isSet(live);
    if (!options.live) {
        for (const QCommandLineOption *liveOnly : {&pollInterval, &staleAfter, &source}) {
            if (parser.isSet(*liveOnly)) {
                return fail(QStringLiteral("--%1 needs --live").arg(liveOnly->names().first()));
            }
        }
    } else if (parser.isSet(seed) || parser.isSet(fixture)) {
        return fail(QStringLiteral("--seed and --fixture are for the simulation, not --live"));
    }
    auto seconds = [&parser](const QCommandLineOption &option, int fallback) {
        if (!parser.isSet(option)) {
            return fallback;
        }
        bool ok = false;
        const int value = parser.value(option).toInt(&ok);
        return ok && value >= 1 && value <= 24 * 3600 ? value : -1;
    };
    options.pollIntervalSeconds = seconds(pollInterval, options.pollIntervalSeconds);
    if (options.pollIntervalSeconds < 0) {
        return fail(QStringLiteral("Not a poll interval (1 to 86400 seconds): %1")
                        .arg(parser.value(pollInterval)));
    }
    options.staleAfterSeconds =
        seconds(staleAfter, std::max(options.staleAfterSeconds, options.pollIntervalSeconds));
    if (options.staleAfterSeconds < options.pollIntervalSeconds) {
        return fail(QStringLiteral("Not a time to keep values (the poll interval, %1 s, to "
                                   "86400 seconds): %2")
                        .arg(options.pollIntervalSeconds)
                        .arg(parser.value(staleAfter)));
    }
    if (parser.isSet(history)) {
        const QString where = parser.value(history);
        if (where == u"memory") {
            options.history = History::Memory;
        } else if (where == u"none") {
            options.history = History::None;
        } else if (where.startsWith(u'/')) {
            options.history = History::File;
            options.historyPath = where;
        } else {
            return fail(QStringLiteral("Not memory, none or an absolute path: %1").arg(where));
        }
        // A fixture is one document: it has no past to keep.
        if (!options.fixture.isEmpty() && options.history != History::None) {
            return fail(
                QStringLiteral("--history is for the simulation and --live, not --fixture"));
        }
    }
    const QStringList names = LiveTickerFeed::sourceNames();
    for (const QString &value : parser.values(source)) {
        const qsizetype equals = value.indexOf(u'=');
        const QString name = value.left(equals).trimmed();
        const QUrl url(value.mid(equals + 1).trimmed(), QUrl::StrictMode);
        if (equals < 0 || !names.contains(name)) {
            return fail(QStringLiteral("Not NAME=URL with NAME one of %1: %2")
                            .arg(names.join(QStringLiteral(", ")), value));
        }
        const QString scheme = url.scheme().toLower();
        // Only where to ask: a path, a query or credentials would be silently dropped.
        if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https") ||
            !url.userInfo().isEmpty() || (!url.path().isEmpty() && url.path() != u"/") ||
            url.hasQuery() || url.hasFragment()) {
            return fail(QStringLiteral("Not an http(s) address of scheme, host and port only: %1")
                            .arg(value.mid(equals + 1)));
        }
        options.sources.insert(name, url);
    }
    parsed.options = options;
    return parsed;
}
