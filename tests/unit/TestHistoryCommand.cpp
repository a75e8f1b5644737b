#include "HistoryCommand.h"
#include "SparklineText.h"
#include "TableCommand.h"
#include "TickerServer.h"
#include "documents/FixtureTickerSource.h"
#include "history/HistoryEndpoint.h"
#include "history/PriceHistory.h"
#include "market/HistoryClient.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>
#include <cmath>
#include <ctime>
#include <memory>

namespace {

constexpr qint64 kNow = 1798934400; // 2027-01-03 00:00:00 UTC
constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

QByteArray fixture()
{
    QFile file(TestSupport::dataPath("tickers_rules.json"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A ticker server on loopback serving the fixture, with or without history.
struct Server
{
    PriceHistory history{nullptr, [] { return kNow; }};
    HistoryEndpoint endpoint{history, 10};
    FixtureTickerSource source{fixture()};
    TickerServer server{source};
    QString baseUrl;

    explicit Server(bool withHistory)
    {
        server.setLogging(false);
        if (withHistory) {
            server.setHistory(&endpoint);
        }
        server.listen(QHostAddress::LocalHost, 0);
        baseUrl = server.baseUrl();
    }
};

struct Run
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Run runCli(const QStringList &arguments, const QByteArray &lang = "C.UTF-8")
{
    QProcess cli;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LANG", QString::fromLatin1(lang));
    environment.insert("TZ", "UTC");
    cli.setProcessEnvironment(environment);
    cli.start(TARVEX_CLI_PATH, arguments);
    if (!cli.waitForFinished(20000)) {
        return {};
    }
    return {cli.exitCode(), cli.readAllStandardOutput(), cli.readAllStandardError()};
}

} // namespace

class TestHistoryCommand : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void sparkline_data();
    void sparkline();
    void trend_data();
    void trend();
    void decode_data();
    void decode();
    void render_data();
    void render();
    void historyFromServer_data();
    void historyFromServer();
    void tableWithTrend();
    void serverWithoutHistory_data();
    void serverWithoutHistory();
    void badArguments_data();
    void badArguments();
};

void TestHistoryCommand::initTestCase()
{
    // Plain output shows local times: these are UTC.
    qputenv("TZ", "UTC");
    tzset();
}

void TestHistoryCommand::sparkline_data()
{
    QTest::addColumn<QList<qint64>>("times");
    QTest::addColumn<QList<double>>("prices");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("line");

    // Eight steps of 100 seconds from 0 to 800.
    const QList<qint64> eight{50, 150, 250, 350, 450, 550, 650, 750};
    QTest::newRow("rising") << eight << QList<double>{1, 2, 3, 4, 5, 6, 7, 8} << 8
                            << QStringLiteral("▁▂▃▄▅▆▇█");
    QTest::newRow("falling, scaled to its own range")
        << eight << QList<double>{87000, 86900, 86800, 86700, 86600, 86500, 86400, 86300} << 8
        << QStringLiteral("█▇▆▅▄▃▂▁");
    QTest::newRow("flat sits in the middle")
        << eight << QList<double>(8, 715.5) << 8 << QStringLiteral("▄▄▄▄▄▄▄▄");
    QTest::newRow("the last price of a step")
        << QList<qint64>{10, 390, 410, 790} << QList<double>{9, 1, 9, 5} << 2
        << QStringLiteral("▁█");
    QTest::newRow("gaps are blank") << QList<qint64>{50, 150, 650, 750} << QList<double>{1, 2, 7, 8}
                                    << 8 << QStringLiteral("▁▂    ▇█");
    QTest::newRow("unknown prices are gaps")
        << eight << QList<double>{1, kNone, 3, kNone, 5, kNone, 7, 8} << 8
        << QStringLiteral("▁ ▃ ▅ ▇█");
    QTest::newRow("outside the span")
        << QList<qint64>{-5, 50, 801} << QList<double>{100, 1, 100} << 4 << QStringLiteral("▄   ");
    QTest::newRow("the span's end is its last step")
        << QList<qint64>{0, 800} << QList<double>{1, 2} << 4 << QStringLiteral("▁  █");
    QTest::newRow("nothing") << QList<qint64>() << QList<double>() << 3 << QStringLiteral("   ");
}

void TestHistoryCommand::sparkline()
{
    QFETCH(QList<qint64>, times);
    QFETCH(QList<double>, prices);
    QFETCH(int, width);
    QFETCH(QString, line);
    QCOMPARE(SparklineText::render(times, prices, 0, 800, width), line);
}

void TestHistoryCommand::trend_data()
{
    QTest::addColumn<QList<double>>("prices");
    QTest::addColumn<int>("trend");
    QTest::newRow("rose") << QList<double>{1, 0.5, 2} << 1;
    QTest::newRow("fell") << QList<double>{2, 3, 1} << -1;
    QTest::newRow("same") << QList<double>{2, 3, 2} << 0;
    QTest::newRow("unknown ends left out") << QList<double>{kNone, 2, 3, kNone} << 1;
    QTest::newRow("nothing") << QList<double>{kNone} << 0;
}

void TestHistoryCommand::trend()
{
    QFETCH(QList<double>, prices);
    QFETCH(int, trend);
    QList<qint64> times;
    for (qsizetype i = 0; i < prices.size(); ++i) {
        times.append(i);
    }
    QCOMPARE(SparklineText::trend(times, prices), trend);
}

void TestHistoryCommand::decode_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("points"); // -1: refused
    const QByteArray head = R"({"range":"24h","from":1,"to":2,"resolution":10,"markets":)";
    QTest::newRow("a series") << head + R"({"okcoin":{"time":[1,2],"usd":[3,null],"cny":[4,5]}}})"
                              << 2;
    QTest::newRow("members it does not know")
        << head + R"({"okcoin":{"time":[1],"usd":[3],"cny":[4],"open":[1]}},"v":2})" << 1;
    QTest::newRow("not an object") << QByteArray("[1,2]") << -1;
    QTest::newRow("not JSON") << QByteArray("<html>") << -1;
    QTest::newRow("no markets") << QByteArray(R"({"range":"24h"})") << -1;
    QTest::newRow("arrays of other lengths")
        << head + R"({"okcoin":{"time":[1,2],"usd":[3],"cny":[4,5]}}})" << -1;
    QTest::newRow("a time too large to be one")
        << head + R"({"okcoin":{"time":[1e300],"usd":[3],"cny":[4]}}})" << -1;
    QTest::newRow("a time that is text")
        << head + R"({"okcoin":{"time":["1"],"usd":[3],"cny":[4]}}})" << -1;
    QTest::newRow("a fraction of a second")
        << head + R"({"okcoin":{"time":[1.5],"usd":[3],"cny":[4]}}})" << -1;
}

void TestHistoryCommand::decode()
{
    QFETCH(QByteArray, body);
    QFETCH(int, points);
    const std::optional<PriceHistoryReply> reply = HistoryClient::decode(body);
    QCOMPARE(reply.has_value(), points >= 0);
    if (reply) {
        const PriceSeries series = reply->markets.value(QStringLiteral("okcoin"));
        QCOMPARE(series.size(), points);
        QCOMPARE(series.usd.size(), points);
        if (points == 2) {
            QVERIFY(std::isnan(series.usd[1]));
            QCOMPARE(series.cny[1], 5.0);
            QCOMPARE(reply->resolution, 10);
        }
    }
}

void TestHistoryCommand::render_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << int(HistoryCommand::Format::Plain)
                           << QStringLiteral(
                                  "2027-01-02 23:59:40        $87412.5      ￥615476.37\n"
                                  "2027-01-02 23:59:50          $87400                —\n");
    QTest::newRow("csv") << int(HistoryCommand::Format::Csv)
                         << QStringLiteral("time,unix,usd,cny\n"
                                           "2027-01-02T23:59:40Z,1798934380,87412.5,615476.37\n"
                                           "2027-01-02T23:59:50Z,1798934390,87400,\n");
    QTest::newRow("json") << int(HistoryCommand::Format::Json)
                          << QStringLiteral(
                                 R"({"cny":[615476.37,null],"market":"okcoin","range":"24h",)"
                                 R"("resolution":10,"time":[1798934380,1798934390],)"
                                 R"("usd":[87412.5,87400]})"
                                 "\n");
}

void TestHistoryCommand::render()
{
    QFETCH(int, format);
    QFETCH(QString, text);
    PriceHistoryReply reply;
    reply.range = QStringLiteral("24h");
    reply.resolution = 10;
    reply.markets.insert(QStringLiteral("okcoin"),
                         {{kNow - 20, kNow - 10}, {87412.5, 87400}, {615476.37, kNone}});
    QCOMPARE(
        HistoryCommand::render(QStringLiteral("okcoin"), reply, HistoryCommand::Format(format)),
        text);
}

void TestHistoryCommand::historyFromServer_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("lines");
    QTest::newRow("a day, plain") << QStringList() << 8640;
    // The day's five-minute points, the last one of the five minutes under way; a header.
    QTest::newRow("a week, csv") << QStringList{"--range", "7d", "--csv"} << 290;
    QTest::newRow("a month, json") << QStringList{"--range", "30d", "--json"} << 1;
}

void TestHistoryCommand::historyFromServer()
{
    QFETCH(QStringList, options);
    QFETCH(int, lines);
    Server server(true);
    QList<PriceCycle> cycles;
    for (qint64 t = kNow - 86400 + 10; t <= kNow; t += 10) {
        cycles.append({t, {{QStringLiteral("kraken"), 87000 + double(t % 100), 616000}}});
    }
    server.history.record(cycles);

    const Run run =
        runCli(QStringList{"history", "kraken", "--base-url", server.baseUrl} + options);
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.err.isEmpty(), run.err.constData());
    QCOMPARE(run.out.count('\n'), lines);
    if (options.contains("--json")) {
        const QJsonObject object = QJsonDocument::fromJson(run.out).object();
        QCOMPARE(object.value("market").toString(), "kraken");
        QCOMPARE(object.value("time").toArray().size(), 289);
        QCOMPARE(object.value("usd").toArray().last().toDouble(), 87000.0);
    }
}

void TestHistoryCommand::tableWithTrend()
{
    Server server(true);
    // OkCoin rose over the day, OkCoin LTC has no history.
    QList<PriceCycle> cycles;
    for (int hour = 0; hour < 24; ++hour) {
        cycles.append({kNow - 86400 + 3600 * hour + 1800,
                       {{QStringLiteral("okcoin"), 700.0 + hour, 4270.0 + hour}}});
    }
    server.history.record(cycles);

    const Run table = runCli({"table", "--json", "--trend", "--base-url", server.baseUrl});
    QCOMPARE(table.exitCode, 0);
    const QJsonArray rows = QJsonDocument::fromJson(table.out).object().value("rows").toArray();
    QCOMPARE(rows.size(), 13);
    const auto cell = [&rows](int row) { return rows[row].toArray().last().toObject(); };
    QCOMPARE(cell(0).value("text").toString(), "走势");
    QCOMPARE(cell(7).value("text").toString(), "▁▁▂▂▂▃▃▃▃▄▄▄▅▅▅▆▆▆▆▇▇▇██");
    QCOMPARE(cell(7).value("color").toString(), "#2ECC71");
    QCOMPARE(cell(10).value("text").toString(), "");

    // Without --trend the table is as it always was.
    const Run plain = runCli({"table", "--json", "--base-url", server.baseUrl});
    const QJsonArray plainRows =
        QJsonDocument::fromJson(plain.out).object().value("rows").toArray();
    QCOMPARE(plainRows[7].toArray().size(), rows[7].toArray().size() - 1);
    QCOMPARE(runCli({"table", "--base-url", server.baseUrl}).out.count("走势"), 0);
}

void TestHistoryCommand::serverWithoutHistory_data()
{
    QTest::addColumn<QByteArray>("lang");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("Chinese") << QByteArray("C.UTF-8") << QByteArray("此服务器不提供历史行情\n");
    QTest::newRow("English") << QByteArray("en_US.UTF-8")
                             << QByteArray("no history from this server\n");
}

void TestHistoryCommand::serverWithoutHistory()
{
    QFETCH(QByteArray, lang);
    QFETCH(QByteArray, line);
    Server older(false);

    const Run history = runCli({"history", "okcoin", "--base-url", older.baseUrl}, lang);
    QCOMPARE(history.exitCode, 1);
    QCOMPARE(history.err, line);
    QVERIFY(history.out.isEmpty());

    // The table is printed all the same, its trend cells empty, the line said once.
    const Run table = runCli({"table", "--trend", "--base-url", older.baseUrl}, lang);
    QCOMPARE(table.exitCode, 0);
    QCOMPARE(table.err, line);
    const Run plain = runCli({"table", "--base-url", older.baseUrl}, lang);
    QCOMPARE(table.out.count('\n'), plain.out.count('\n'));
    QCOMPARE(table.out.split('\n').last(), plain.out.split('\n').last());
    QVERIFY(table.out.split('\n')[1].startsWith(plain.out.split('\n')[1].trimmed()));
}

void TestHistoryCommand::badArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("error");
    QTest::newRow("no market") << QStringList{"history"} << QByteArray("Which market?");
    QTest::newRow("unknown market")
        << QStringList{"history", "okcoin2"} << QByteArray("Unknown market: okcoin2");
    QTest::newRow("bad range") << QStringList{"history", "okcoin", "--range", "1y"}
                               << QByteArray("Unknown range: 1y (24h, 7d or 30d)");
    QTest::newRow("two formats") << QStringList{"history", "okcoin", "--json", "--csv"}
                                 << QByteArray("--json and --csv disagree");
    QTest::newRow("trend is the table's")
        << QStringList{"status", "--trend"} << QByteArray("Unknown option 'trend'");
}

void TestHistoryCommand::badArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, error);
    const Run run = runCli(arguments);
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(error), run.err.constData());
}

QTEST_GUILESS_MAIN(TestHistoryCommand)
#include "TestHistoryCommand.moc"
