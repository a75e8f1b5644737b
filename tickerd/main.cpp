#include "tickerd/TickerServer.h"
#include "tickerd/TickerdOptions.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <cstdio>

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
        options.fixture.isEmpty()
            ? qPrintable(QStringLiteral("seed %1, 1 USD = %2 CNY").arg(seed).arg(options.usdToCny))
            : qPrintable(QStringLiteral("fixture %1").arg(options.fixture)));
    std::fflush(stdout);
    return app.exec();
}
