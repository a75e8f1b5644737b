#include "tickerd/TickerdOptions.h"

#include "tickerd/TickerDocumentGenerator.h"
#include "tickerd/TickerServer.h"

#include <QCommandLineParser>

TickerdOptions::Parsed TickerdOptions::parse(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("A local ticker server for Tarvex: answers GET /get_user_tickers with a "
                       "ticker document for the nineteen known markets, prices in USD and CNY "
                       "taking a small random step at every request."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption port(
        QStringLiteral("port"),
        QStringLiteral("Port to listen on (default %1; 0 picks a free one).")
            .arg(TickerServer::defaultPort()),
        QStringLiteral("port"));
    const QCommandLineOption bind(QStringLiteral("bind"),
                                  QStringLiteral("Address to listen on (default 127.0.0.1)."),
                                  QStringLiteral("address"));
    const QCommandLineOption seed(
        QStringLiteral("seed"),
        QStringLiteral("Seed of the random walk, for repeatable prices (default: random)."),
        QStringLiteral("number"));
    const QCommandLineOption rate(QStringLiteral("usd-cny"),
                                  QStringLiteral("Yuan per US dollar (default %1).")
                                      .arg(TickerDocumentGenerator::kDefaultUsdToCny),
                                  QStringLiteral("rate"));
    const QCommandLineOption fixture(
        QStringLiteral("fixture"),
        QStringLiteral("Serve this file as it stands instead of generated documents."),
        QStringLiteral("file"));
    parser.addOptions({help, port, bind, seed, rate, fixture});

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
    options.fixture = parser.value(fixture);
    parsed.options = options;
    return parsed;
}
