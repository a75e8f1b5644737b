#include "SnapshotCommand.h"
#include "TickerServer.h"
#include "documents/FixtureTickerSource.h"
#include "language/Translations.h"
#include "market/MarketCatalogue.h"
#include "market/TickerClient.h"
#include "support/LoopbackHttpServer.h"
#include "support/LoopbackUnixHttpServer.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace {

struct Run
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs tarvex-cli while this test's event loop keeps in-process servers answering.
Run runCli(const QStringList &arguments, const QString &baseUrlEnvironment = {})
{
    QProcess cli;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (baseUrlEnvironment.isNull()) {
        environment.remove("TARVEX_BASE_URL");
    } else {
        environment.insert("TARVEX_BASE_URL", baseUrlEnvironment);
    }
    cli.setProcessEnvironment(environment);
    cli.start(TARVEX_CLI_PATH, arguments);
    const bool finished =
        QTest::qWaitFor([&] { return cli.state() == QProcess::NotRunning; }, 30000);
    Run run;
    if (!finished || cli.exitStatus() != QProcess::NormalExit) {
        cli.kill();
        cli.waitForFinished();
        return run;
    }
    run.exitCode = cli.exitCode();
    run.out = cli.readAllStandardOutput();
    run.err = cli.readAllStandardError();
    return run;
}

QByteArray fileContents(const QString &name)
{
    QFile file(TestSupport::dataPath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QByteArray kEmptyPrice = R"({"usd": null, "cny": null})";

} // namespace

class TestSnapshotCommand : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void jsonIsExact_data();
    void jsonIsExact();
    void indentedIsTheSameDocument();
    void printsSnapshotFromServer_data();
    void printsSnapshotFromServer();
    void everyMarketFromTickerd();
    void badValuesFromServer();
    void failedFetch_data();
    void failedFetch();
    void failureFromServerIsMadeVisible();
    void usage_data();
    void usage();
    void badBaseUrlFromEnvironment_data();
    void badBaseUrlFromEnvironment();
};

void TestSnapshotCommand::jsonIsExact_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("no records") << QByteArray(R"({"tickers": []})")
                                << QByteArray(R"({"time": null, "records": {}})");
    // JSON leaves DEL and C1 raw; a terminal may act on them.
    QTest::newRow("control characters")
        << QByteArray(R"({"time": "\u001b[2J\u007f\u009b\t", "tickers": []})")
        << QByteArray(R"({"time": "\u001b[2J\u007f\u009b\t", "records": {}})");
    // UTF-8 cannot carry a lone surrogate: the reader hands on U+FFFD.
    QTest::newRow("lone surrogates")
        << QByteArray(R"({"time": "\ud800x\udc00", "tickers": []})")
        << QByteArray("{\"time\": \"\xef\xbf\xbdx\xef\xbf\xbd\", \"records\": {}}");
    QTest::newRow("values as received")
        << QByteArray(R"({"time": 1387353600, "tickers": [{"exchange_alias": "huobi",
              "symbol": "BTCCNY", "exchange": "Q\"uote\\ 火币", "volume": "12.5",
              "prev_volume": 12, "ask": {"usd": 1, "cny": "6.1"},
              "last": {"usd": 700.5, "cny": null}}]})")
        << QByteArray(R"({"time": 1387353600, "records": {"huobi": {"symbol": "BTCCNY", )"
                      R"("exchange": "Q\"uote\\ 火币", "exchangeAlias": "huobi", )"
                      R"("volume": "12.5", "preVolume": 12, )"
                      R"("lastPrice": {"usd": 700.5, "cny": null}, )"
                      R"("highPrice": )" +
                      kEmptyPrice + R"(, "lowPrice": )" + kEmptyPrice + R"(, "bidPrice": )" +
                      kEmptyPrice + R"(, "askPrice": {"usd": 1, "cny": "6.1"}, "preLastPrice": )" +
                      kEmptyPrice + R"(, "preHighPrice": )" + kEmptyPrice + R"(, "preLowPrice": )" +
                      kEmptyPrice + R"(, "preBidPrice": )" + kEmptyPrice + R"(, "preAskPrice": )" +
                      kEmptyPrice + "}}}");
}

void TestSnapshotCommand::jsonIsExact()
{
    QFETCH(QByteArray, document);
    QFETCH(QByteArray, expected);

    const auto snapshot = TickerClient::decodeTickerDocument(document);
    QVERIFY(snapshot);
    QCOMPARE(SnapshotCommand::toJson(*snapshot, false), expected);
}

void TestSnapshotCommand::indentedIsTheSameDocument()
{
    const auto snapshot = TickerClient::decodeTickerDocument(fileContents("tickers_rules.json"));
    QVERIFY(snapshot);
    const QByteArray indented = SnapshotCommand::toJson(*snapshot, true);
    QVERIFY(indented.contains("\n    \"bitstamp\": {\n"));
    QCOMPARE(QJsonDocument::fromJson(indented),
             QJsonDocument::fromJson(SnapshotCommand::toJson(*snapshot, false)));
}

void TestSnapshotCommand::printsSnapshotFromServer_data()
{
    QTest::addColumn<bool>("byOption");
    QTest::addColumn<bool>("overUnixSocket");

    QTest::newRow("--base-url") << true << false;
    QTest::newRow("TARVEX_BASE_URL") << false << false;
    QTest::newRow("--base-url unix:") << true << true;
    QTest::newRow("TARVEX_BASE_URL unix:") << false << true;
}

void TestSnapshotCommand::printsSnapshotFromServer()
{
    QFETCH(bool, byOption);
    QFETCH(bool, overUnixSocket);

    const QByteArray fixture = fileContents("tickers_rules.json");
    FixtureTickerSource source(fixture);
    TickerServer server(source);
    server.setLogging(false);
    const quint16 port = server.listen(QHostAddress::LocalHost, 0);
    QVERIFY(port != 0);
    LoopbackUnixHttpServer socketServer("HTTP/1.1 200 OK\r\nContent-Length: " +
                                        QByteArray::number(fixture.size()) + "\r\n\r\n" + fixture);
    QVERIFY(socketServer.listen());
    const QString url = overUnixSocket ? "unix:" + socketServer.socketPath()
                                       : QStringLiteral("http://127.0.0.1:%1/").arg(port);

    // The option wins over the environment, which wins over the build setting.
    const Run run = byOption ? runCli({"snapshot", "--base-url", url}, "http://127.0.0.1:9/")
                             : runCli({"snapshot"}, url);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(socketServer.requests().size(), overUnixSocket ? 1 : 0);
    QJsonParseError error{};
    const QJsonObject printed = QJsonDocument::fromJson(run.out, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(printed.value("time").toString(), "2013-12-18 16:04:05");
    const QJsonObject records = printed.value("records").toObject();
    QCOMPARE(records.keys(),
             QStringList({"bitstamp", "btcchina", "huobi", "not_in_catalogue", "okcoin_ltc"}));
    const QJsonObject bitstamp = records.value("bitstamp").toObject();
    QCOMPARE(bitstamp.value("lastPrice").toObject().value("usd"), QJsonValue("812.99"));
    QCOMPARE(bitstamp.value("lastPrice").toObject().value("cny"), QJsonValue(4951.1));
    QVERIFY(bitstamp.value("bidPrice").toObject().value("usd").isNull());
    QCOMPARE(records.value("huobi").toObject().value("volume"), QJsonValue(2000));
}

void TestSnapshotCommand::everyMarketFromTickerd()
{
    // What `make run` does: both programs, talking over HTTP.
    QProcess tickerd;
    tickerd.start(TARVEX_TICKERD_PATH, {"--port", "0", "--seed", "11"});
    QVERIFY(tickerd.waitForStarted());
    QVERIFY(tickerd.waitForReadyRead(10000));
    const QRegularExpressionMatch match =
        QRegularExpression("listening on (http://127\\.0\\.0\\.1:\\d+/)")
            .match(QString::fromUtf8(tickerd.readLine()));
    QVERIFY(match.hasMatch());

    const Run run = runCli({"snapshot", "--compact"}, match.captured(1));
    tickerd.terminate();
    QVERIFY(tickerd.waitForFinished(10000));
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out.count('\n'), 1);
    const QJsonObject records =
        QJsonDocument::fromJson(run.out).object().value("records").toObject();
    QStringList catalogue = MarketCatalogue::marketKeys();
    catalogue.sort();
    QCOMPARE(records.keys(), catalogue);
    for (const QString &key : catalogue) {
        const QJsonObject last = records.value(key).toObject().value("lastPrice").toObject();
        QVERIFY2(last.value("usd").toDouble() > 0 && last.value("cny").toDouble() > 0,
                 qPrintable(key));
    }
}

void TestSnapshotCommand::badValuesFromServer()
{
    // A number past a double's range where no reader looks, and a lone
    // surrogate where one does: the snapshot is still printed, as strict JSON.
    LoopbackHttpServer server;
    QVERIFY(server.listen());
    server.setResponder(LoopbackHttpServer::respond(
        200, R"({"time": "\ud800", "extra": 1e400, "tickers": [{"exchange_alias": "huobi",
                 "ask": {"usd": 1, "cny": 2, "spread": -1e999}, "exchange": "Huo\udc00bi"}]})"));
    const Run run = runCli({"snapshot", "--compact", "--base-url", server.baseUrl().toString()});
    QCOMPARE(run.exitCode, 0);
    QVERIFY(QByteArrayView(run.out).isValidUtf8());
    QVERIFY2(!run.out.contains("\\ud8") && !run.out.contains("\\udc"), run.out.constData());
    QJsonParseError error{};
    const QJsonObject printed = QJsonDocument::fromJson(run.out, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(printed.value("time").toString(), QString(QChar::ReplacementCharacter));
    const QJsonObject huobi = printed.value("records").toObject().value("huobi").toObject();
    QCOMPARE(huobi.value("exchange").toString(), QStringLiteral("Huo\ufffdbi"));
    QCOMPARE(huobi.value("askPrice").toObject().value("cny"), QJsonValue(2));
}

void TestSnapshotCommand::failedFetch_data()
{
    QTest::addColumn<int>("status");

    QTest::newRow("status 500") << 500;
    QTest::newRow("not JSON") << 200;
    QTest::newRow("refused") << 0;
}

void TestSnapshotCommand::failedFetch()
{
    QFETCH(int, status);

    LoopbackHttpServer server;
    QVERIFY(server.listen());
    server.setResponder(LoopbackHttpServer::respond(status, "<html>down</html>"));
    QString url = server.baseUrl().toString();
    if (status == 0) {
        LoopbackHttpServer closed;
        QVERIFY(closed.listen());
        url = closed.baseUrl().toString();
    }

    const Run run = runCli({"snapshot", "--base-url", url});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out, QByteArray());
    QVERIFY2(run.err.startsWith("faild:") && run.err.count('\n') == 1, run.err.constData());
}

void TestSnapshotCommand::failureFromServerIsMadeVisible()
{
    LoopbackHttpServer server;
    QVERIFY(server.listen());
    server.setResponder(LoopbackHttpServer::raw(
        "HTTP/1.1 500 \x1b]0;owned\x07\x1b[2JDown\r\nContent-Length: 0\r\n\r\n"));
    const Run run = runCli({"snapshot", "--base-url", server.baseUrl().toString()});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains("\\u001b]0;owned\\u0007\\u001b[2JDown"), run.err.constData());
    QVERIFY2(!run.err.contains('\x1b') && !run.err.contains('\x07'), run.err.constData());
}

void TestSnapshotCommand::usage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("text");

    QTest::newRow("no command") << QStringList{} << 2 << "snapshot";
    QTest::newRow("--help") << QStringList{"--help"} << 0 << "snapshot";
    QTest::newRow("command --help")
        << QStringList{"snapshot", "--help"} << 0 << "Usage: tarvex-cli snapshot [options]";
    QTest::newRow("help command") << QStringList{"help", "snapshot"} << 0 << "--base-url";
    QTest::newRow("unknown command") << QStringList{"launch"} << 2 << "unknown command";
    QTest::newRow("not http") << QStringList{"snapshot", "--base-url", "ftp://example.org/"} << 2
                              << "Not an http:// address";
    // Each part of the address alone: a usable one is asked (nothing listens
    // on port 9: the fetch fails, exit 1), an unusable one is refused before
    // any request (exit 2).
    const auto baseUrl = [](const QString &url) {
        return QStringList{"snapshot", "--base-url", url};
    };
    QTest::newRow("scheme: http in capitals is http")
        << baseUrl("HTTP://127.0.0.1:9/") << 1 << "faild:";
    QTest::newRow("scheme: https") << baseUrl("https://127.0.0.1:9/") << 1 << "faild:";
    QTest::newRow("scheme: file") << baseUrl("file:///tmp/get_user_tickers") << 2
                                  << "Not an http:// address: file:///tmp/get_user_tickers";
    QTest::newRow("scheme: none") << baseUrl("//127.0.0.1:9/") << 2 << "Not an http:// address";
    QTest::newRow("host: none") << baseUrl("http:///tickers/") << 2
                                << "Not an http:// address: http:///tickers/";
    QTest::newRow("host: none, a port") << baseUrl("http://:9/") << 2 << "Not an http:// address";
    QTest::newRow("host: none, credentials")
        << baseUrl("http://me@/tickers/") << 2 << "Not an http:// address";
    QTest::newRow("port: past 65535")
        << baseUrl("http://127.0.0.1:65545/") << 2 << "Not an http:// address";
    QTest::newRow("port: not a number")
        << baseUrl("http://127.0.0.1:http/") << 2 << "Not an http:// address";
    QTest::newRow("port: none, the address without a path")
        << baseUrl("http://127.0.0.1:9") << 1 << "faild:";
    QTest::newRow("relative socket path")
        << QStringList{"snapshot", "--base-url", "unix:tickerd.sock"} << 2
        << "Not an http:// address: unix:tickerd.sock";
    QTest::newRow("--help names the unix domain socket form")
        << QStringList{"snapshot", "--help"} << 0 << "unix:/path/to/socket";
    QTest::newRow("the command list names it too")
        << QStringList{"--help"} << 0 << "unix:/path/to/socket";
    QTest::newRow("stray argument")
        << QStringList{"snapshot", "extra"} << 2 << "Unexpected argument";
    QTest::newRow("bad timeout") << QStringList{"snapshot", "--timeout", "soon"} << 2
                                 << "Not a number of seconds";
    // table and status say who is complaining, like snapshot.
    // Qt's own message, in the language of the locale the command runs under.
    Translations::install();
    QTest::newRow("table unknown option")
        << QStringList{"table", "--bogus"} << 2
        << "tarvex-cli table: " +
               QCoreApplication::translate("QCommandLineParser", "Unknown option '%1'.")
                   .arg("bogus");
    QTest::newRow("status stray argument")
        << QStringList{"status", "extra"} << 2 << "tarvex-cli status: Unexpected argument: extra";
    QTest::newRow("table --help names --base-url")
        << QStringList{"table", "--help"} << 0 << "--base-url";
    QTest::newRow("status not http")
        << QStringList{"status", "--base-url", "ftp://example.org/"} << 2
        << "tarvex-cli status: Not an http:// address: ftp://example.org/";
}

void TestSnapshotCommand::badBaseUrlFromEnvironment_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("snapshot") << "snapshot";
    QTest::newRow("table") << "table";
    QTest::newRow("status") << "status";
}

// Said plainly, before any request: not Qt's 'Protocol "" is unknown'.
void TestSnapshotCommand::badBaseUrlFromEnvironment()
{
    QFETCH(QString, command);
    const Run run = runCli({command}, "localhost:8642");
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains("Not an http:// address: localhost:8642 (from $TARVEX_BASE_URL)"),
             run.err.constData());
    QVERIFY2(!run.err.contains("faild:"), run.err.constData());
}

void TestSnapshotCommand::usage()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, text);

    const Run run = runCli(arguments);
    QCOMPARE(run.exitCode, exitCode);
    const QString output = QString::fromUtf8(run.out + run.err);
    QVERIFY2(output.contains(text), qPrintable(output));
}

QTEST_GUILESS_MAIN(TestSnapshotCommand)
#include "TestSnapshotCommand.moc"
