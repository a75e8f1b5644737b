#include "TickerServer.h"
#include "documents/FixtureTickerSource.h"
#include "documents/SimulatedHistory.h"
#include "documents/SimulatedTickerSource.h"
#include "history/GzipSplicer.h"
#include "history/HistoryEndpoint.h"
#include "history/PriceHistory.h"
#include "market/MarketCatalogue.h"
#include "net/ZlibCodec.h"
#include "support/RawHttpClient.h"
#include "support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

namespace {

constexpr qint64 kNow = 1798934400; // 2027-01-03 00:00:00 UTC

using Parameters = QList<QPair<QByteArray, QByteArray>>;

// A server with a fixture's ticker document and a history on a fixed clock.
struct Served
{
    qint64 now = kNow;
    PriceHistory history{nullptr, [this] { return now; }};
    HistoryEndpoint endpoint{history, 10};
    FixtureTickerSource fixture{QByteArray(R"({"tickers":[],"time":null})"), 10};
    TickerServer server{fixture};
    quint16 port = 0;

    explicit Served(bool withHistory = true)
    {
        server.setLogging(false);
        if (withHistory) {
            server.setHistory(&endpoint);
        }
        port = server.listen(QHostAddress::LocalHost, 0);
    }
    std::optional<RawHttpClient::Response> get(const QByteArray &target,
                                               const QByteArray &headers = {})
    {
        RawHttpClient client;
        if (!client.connectTo(port) || !client.send(RawHttpClient::get(headers, target))) {
            return std::nullopt;
        }
        return client.readResponse();
    }
};

void recordDay(PriceHistory &history, qint64 end, const QStringList &markets)
{
    QList<PriceCycle> cycles;
    for (qint64 t = end - 86400 + 10; t <= end; t += 10) {
        PriceCycle cycle;
        cycle.time = t;
        for (const QString &market : markets) {
            // The largest prices the document may carry, at every cycle.
            cycle.prices.append({market, 987654321.12 + double(t % 7) / 100, 7012345678.98});
        }
        cycles.append(cycle);
    }
    history.record(cycles);
}

// One cycle of made-up prices: whole cents mostly, now and then a price the
// shortest form writes, an unknown currency, or a market whose source failed.
PriceCycle madeUpCycle(qint64 time, const QStringList &markets)
{
    PriceCycle cycle;
    cycle.time = time;
    for (qsizetype m = 0; m < markets.size(); ++m) {
        const qint64 n = time / 10 + m;
        if (n % 53 == 0) {
            continue;
        }
        const double usd = n % 11 == 0 ? 87000 + double(n % 1000) / 3 : 87000 + double(n % 977) / 4;
        const double cny = n % 17 == 0 ? PriceCycle::kUnknown : 610000.01 * double(1 + n % 5);
        cycle.prices.append({markets[m], usd, cny});
    }
    return cycle;
}

} // namespace

class TestHistoryEndpoint : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parameters_data();
    void parameters();
    void document();
    void pricesReadBack();
    void step_data();
    void step();
    void answers_data();
    void answers();
    void conditionalGet();
    void splicedAnswers_data();
    void splicedAnswers();
    void splicer_data();
    void splicer();
    void withoutHistoryIsNotFound();
    void documentStaysUnderTheCap();
    void simulationHasAPastAtOnce();
    void programModes_data();
    void programModes();
};

void TestHistoryEndpoint::parameters_data()
{
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QStringList>("markets");
    QTest::addColumn<QByteArray>("range");
    QTest::addColumn<QByteArray>("refusal"); // empty: accepted

    const QStringList okcoin{QStringLiteral("okcoin"), QStringLiteral("okcoin_ltc")};
    const QStringList twelve = MarketCatalogue::marketKeys().mid(0, 12);
    const QStringList thirteen = MarketCatalogue::marketKeys().mid(0, 13);
    QTest::newRow("two markets, a day") << QByteArray("markets=okcoin,okcoin_ltc&range=24h")
                                        << okcoin << QByteArray("24h") << QByteArray();
    QTest::newRow("a week") << QByteArray("markets=kraken&range=7d")
                            << QStringList{QStringLiteral("kraken")} << QByteArray("7d")
                            << QByteArray();
    QTest::newRow("a month") << QByteArray("range=30d&markets=binance_ltc")
                             << QStringList{QStringLiteral("binance_ltc")} << QByteArray("30d")
                             << QByteArray();
    QTest::newRow("no range is a day")
        << QByteArray("markets=okcoin") << QStringList{QStringLiteral("okcoin")}
        << QByteArray("24h") << QByteArray();
    QTest::newRow("twelve markets")
        << "markets=" + twelve.join(u',').toLatin1() << twelve << QByteArray("24h") << QByteArray();
    QTest::newRow("other parameters are ignored")
        << QByteArray("markets=okcoin&v=2") << QStringList{QStringLiteral("okcoin")}
        << QByteArray("24h") << QByteArray();
    QTest::newRow("unknown market") << QByteArray("markets=okcoin,mtgox2") << QStringList()
                                    << QByteArray() << QByteArray("unknown market \"mtgox2\"");
    QTest::newRow("a name's case") << QByteArray("markets=OKCOIN") << QStringList() << QByteArray()
                                   << QByteArray("unknown market \"OKCOIN\"");
    QTest::newRow("empty name") << QByteArray("markets=okcoin,") << QStringList() << QByteArray()
                                << QByteArray("unknown market \"\"");
    QTest::newRow("bad range") << QByteArray("markets=okcoin&range=1y") << QStringList()
                               << QByteArray() << QByteArray("bad range \"1y\" (24h, 7d or 30d)");
    QTest::newRow("empty range") << QByteArray("markets=okcoin&range=") << QStringList()
                                 << QByteArray() << QByteArray("bad range \"\" (24h, 7d or 30d)");
    QTest::newRow("too many markets")
        << "markets=" + thirteen.join(u',').toLatin1() << QStringList() << QByteArray()
        << QByteArray("too many markets: 13 (at most 12)");
    QTest::newRow("a market twice") << QByteArray("markets=okcoin,kraken,okcoin") << QStringList()
                                    << QByteArray() << QByteArray("market \"okcoin\" named twice");
    QTest::newRow("markets twice") << QByteArray("markets=okcoin&markets=kraken") << QStringList()
                                   << QByteArray() << QByteArray("parameter markets given twice");
    QTest::newRow("no markets") << QByteArray("range=24h") << QStringList() << QByteArray()
                                << QByteArray("no markets (markets=KEY,KEY,...)");
    QTest::newRow("control characters are not echoed")
        << QByteArray("markets=a%0Db") << QStringList() << QByteArray()
        << QByteArray("unknown market \"a?b\"");
}

void TestHistoryEndpoint::parameters()
{
    QFETCH(QByteArray, query);
    QFETCH(QStringList, markets);
    QFETCH(QByteArray, range);
    QFETCH(QByteArray, refusal);

    // As the server gets them: split and percent-decoded.
    Parameters parameters;
    for (const QByteArray &pair : query.split('&')) {
        const qsizetype equals = pair.indexOf('=');
        parameters.append(
            {pair.left(equals), QByteArray::fromPercentEncoding(pair.mid(equals + 1))});
    }
    const auto parsed = HistoryEndpoint::parse(parameters);
    if (refusal.isEmpty()) {
        const auto *accepted = std::get_if<HistoryEndpoint::Query>(&parsed);
        QVERIFY(accepted);
        QCOMPARE(accepted->markets, markets);
        QCOMPARE(QByteArray(HistoryRange::name(accepted->range)), range);
    } else {
        const auto *refused = std::get_if<HistoryEndpoint::Refusal>(&parsed);
        QVERIFY(refused);
        QCOMPARE(refused->reason, refusal);
    }

    // Over HTTP: the document, or 400 with the reason.
    Served served;
    const auto reply = served.get("/history?" + query);
    QVERIFY(reply);
    QCOMPARE(reply->status, refusal.isEmpty() ? 200 : 400);
    if (!refusal.isEmpty()) {
        QCOMPARE(reply->body, refusal + '\n');
        QCOMPARE(reply->header("Connection"), QByteArray("close"));
    } else {
        const QJsonObject document = QJsonDocument::fromJson(reply->body).object();
        QCOMPARE(document.value(QStringLiteral("markets")).toObject().keys().size(),
                 markets.size());
    }
}

void TestHistoryEndpoint::document()
{
    PriceHistory history(nullptr, [] { return kNow; });
    QList<PriceCycle> cycles;
    for (qint64 t : {kNow - 86400, kNow - 30, kNow - 20, kNow - 10}) {
        PriceCycle cycle;
        cycle.time = t;
        cycle.prices.append({QStringLiteral("okcoin"), 87412.5, 615476.37});
        if (t != kNow - 20) { // kraken's source failed then
            cycle.prices.append({QStringLiteral("kraken"), 87400.0,
                                 t == kNow - 10 ? PriceCycle::kUnknown : 615000.1});
        }
        cycles.append(cycle);
    }
    history.record(cycles);
    HistoryEndpoint endpoint(history, 10);
    const auto query = std::get<HistoryEndpoint::Query>(
        HistoryEndpoint::parse({{"markets", "kraken,okcoin,coinbase"}, {"range", "24h"}}));
    QCOMPARE(endpoint.document(query),
             QByteArray(R"({"range":"24h","from":1798848000,"to":1798934400,"resolution":10,)"
                        R"("markets":{)"
                        R"("kraken":{"time":[1798934370,1798934390],"usd":[87400,87400],)"
                        R"("cny":[615000.1,null]},)"
                        R"("okcoin":{"time":[1798934370,1798934380,1798934390],)"
                        R"("usd":[87412.5,87412.5,87412.5],"cny":[615476.37,615476.37,615476.37]},)"
                        R"("coinbase":{"time":[],"usd":[],"cny":[]}}})"));
    // The same document strictly read.
    QJsonParseError error;
    QJsonDocument::fromJson(endpoint.document(query), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
}

void TestHistoryEndpoint::pricesReadBack()
{
    // Whole cents, fractions of cents, large and small: every price reads
    // back as the number it was.
    QList<double> prices{0.01,
                         0.07,
                         0.1,
                         1,
                         22.6,
                         24.26,
                         78.123,
                         615476.37,
                         87412.5,
                         999999999.99,
                         7012345678.98,
                         1e-7,
                         123456789012.34,
                         0.29,
                         1.005};
    QRandomGenerator random(7);
    for (int i = 0; i < 2000; ++i) {
        prices.append(double(random.bounded(100000000)) / 100);
        prices.append(random.generateDouble() * 1e5);
    }
    PriceHistory history(nullptr, [] { return kNow; });
    QList<PriceCycle> cycles;
    for (qsizetype i = 0; i < prices.size(); ++i) {
        cycles.append(
            {kNow - prices.size() + i + 1, {{QStringLiteral("okcoin"), prices[i], -prices[i]}}});
    }
    history.record(cycles);
    const HistoryEndpoint endpoint(history, 1);
    const QByteArray json = endpoint.document(
        std::get<HistoryEndpoint::Query>(HistoryEndpoint::parse({{"markets", "okcoin"}})));
    const QJsonObject okcoin = QJsonDocument::fromJson(json)
                                   .object()
                                   .value("markets")
                                   .toObject()
                                   .value("okcoin")
                                   .toObject();
    const QJsonArray usd = okcoin.value("usd").toArray();
    const QJsonArray cny = okcoin.value("cny").toArray();
    QCOMPARE(usd.size(), prices.size());
    for (qsizetype i = 0; i < prices.size(); ++i) {
        QVERIFY2(usd[i].toDouble() == prices[i] && cny[i].toDouble() == -prices[i],
                 qPrintable(QString::number(prices[i], 'g', 17)));
    }
    QVERIFY(json.contains(",87412.5,") && json.contains(",615476.37,") && json.contains(",-0.07,"));
}

void TestHistoryEndpoint::step_data()
{
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("resolution");
    QTest::addColumn<QByteArray>("refusal");
    // A day of cycles every 10 s, the last at kNow (on an hour's boundary).
    QTest::newRow("every point") << QByteArray("range=24h") << 8640 << 10 << QByteArray();
    QTest::newRow("five minutes") << QByteArray("range=24h&step=300") << 289 << 300 << QByteArray();
    QTest::newRow("an hour") << QByteArray("range=24h&step=3600") << 25 << 3600 << QByteArray();
    QTest::newRow("finer than kept")
        << QByteArray("range=7d&step=60") << 289 << 300 << QByteArray();
    QTest::newRow("a whole week") << QByteArray("range=7d&step=604800") << 1 << 604800
                                  << QByteArray();
    QTest::newRow("zero") << QByteArray("step=0") << 0 << 0
                          << QByteArray("bad step \"0\" (1 to 86400 seconds)");
    QTest::newRow("longer than the range") << QByteArray("step=86401") << 0 << 0
                                           << QByteArray("bad step \"86401\" (1 to 86400 seconds)");
    QTest::newRow("not a number") << QByteArray("step=5m") << 0 << 0
                                  << QByteArray("bad step \"5m\" (1 to 86400 seconds)");
    QTest::newRow("signed") << QByteArray("step=%2B300") << 0 << 0
                            << QByteArray("bad step \"+300\" (1 to 86400 seconds)");
}

void TestHistoryEndpoint::step()
{
    QFETCH(QByteArray, query);
    QFETCH(int, points);
    QFETCH(int, resolution);
    QFETCH(QByteArray, refusal);
    Served served;
    recordDay(served.history, kNow, {QStringLiteral("okcoin")});
    const auto reply = served.get("/history?markets=okcoin&" + query);
    QVERIFY(reply);
    if (!refusal.isEmpty()) {
        QCOMPARE(reply->status, 400);
        QCOMPARE(reply->body, refusal + '\n');
        return;
    }
    QCOMPARE(reply->status, 200);
    const QJsonObject document = QJsonDocument::fromJson(reply->body).object();
    QCOMPARE(document.value("resolution").toInt(), resolution);
    const QJsonArray times =
        document.value("markets").toObject().value("okcoin").toObject().value("time").toArray();
    QCOMPARE(times.size(), points);
    QCOMPARE(times.last().toInteger(), kNow);
    // Each the last of its step.
    if (points > 2 && resolution > 10) {
        QCOMPARE((times[1].toInteger() + 10) % resolution, 0);
    }
}

void TestHistoryEndpoint::answers_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("acceptEncoding");
    QTest::addColumn<bool>("gzip");
    QTest::newRow("plain") << QByteArray("GET") << QByteArray("identity") << false;
    QTest::newRow("gzip") << QByteArray("GET") << QByteArray("gzip, deflate") << true;
    QTest::newRow("head") << QByteArray("HEAD") << QByteArray("gzip") << true;
}

void TestHistoryEndpoint::answers()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, acceptEncoding);
    QFETCH(bool, gzip);
    Served served;
    recordDay(served.history, kNow, {QStringLiteral("okcoin")});

    RawHttpClient client;
    QVERIFY(client.connectTo(served.port));
    QVERIFY(client.send(method +
                        " /history?markets=okcoin&range=24h HTTP/1.1\r\nHost: x\r\n"
                        "Accept-Encoding: " +
                        acceptEncoding + "\r\n\r\n"));
    const auto reply = client.readResponse(method == "HEAD");
    QVERIFY(reply);
    QCOMPARE(reply->status, 200);
    QCOMPARE(reply->header("Content-Type"), QByteArray("application/json; charset=utf-8"));
    QCOMPARE(reply->header("Content-Encoding"), gzip ? QByteArray("gzip") : QByteArray());
    QCOMPARE(reply->header("Vary"), QByteArray("Accept-Encoding"));
    QCOMPARE(reply->header("Cache-Control"),
             QByteArray("public, max-age=10, stale-while-revalidate=10, stale-if-error=300"));
    if (method == "HEAD") {
        QVERIFY(reply->body.isEmpty());
        return;
    }
    const QByteArray json =
        gzip ? *ZlibCodec::inflate(reply->body, 1 << 26, false).data : reply->body;
    const QJsonObject okcoin = QJsonDocument::fromJson(json)
                                   .object()
                                   .value(QStringLiteral("markets"))
                                   .toObject()
                                   .value(QStringLiteral("okcoin"))
                                   .toObject();
    QCOMPARE(okcoin.value(QStringLiteral("time")).toArray().size(), 8640);
    QCOMPARE(okcoin.value(QStringLiteral("usd")).toArray().size(), 8640);
    QCOMPARE(okcoin.value(QStringLiteral("cny")).toArray().size(), 8640);
}

void TestHistoryEndpoint::conditionalGet()
{
    Served served;
    recordDay(served.history, kNow, {QStringLiteral("okcoin")});
    const QByteArray target = "/history?markets=okcoin";
    const auto first = served.get(target, "Accept-Encoding: gzip\r\n");
    QVERIFY(first);
    const QByteArray tag = first->header("ETag");
    QVERIFY(tag.startsWith('"') && tag.endsWith("-gzip\""));
    // The plain answer has a tag of its own, another query too.
    QVERIFY(served.get(target)->header("ETag") != tag);
    QVERIFY(served.get("/history?markets=kraken", "Accept-Encoding: gzip\r\n")->header("ETag") !=
            tag);

    const auto same = served.get(target, "Accept-Encoding: gzip\r\nIf-None-Match: " + tag + "\r\n");
    QVERIFY(same);
    QCOMPARE(same->status, 304);
    QCOMPARE(same->header("ETag"), tag);

    // A new cycle is a new answer.
    served.now += 10;
    PriceCycle next;
    next.time = served.now;
    next.prices.append({QStringLiteral("okcoin"), 1, 7});
    served.history.record(next);
    const auto changed =
        served.get(target, "Accept-Encoding: gzip\r\nIf-None-Match: " + tag + "\r\n");
    QVERIFY(changed);
    QCOMPARE(changed->status, 200);
    QVERIFY(changed->header("ETag") != tag);
}

void TestHistoryEndpoint::withoutHistoryIsNotFound()
{
    // A server that keeps no history answers as one that never had the path.
    Served served(false);
    const auto reply = served.get("/history?markets=okcoin&range=24h");
    QVERIFY(reply);
    QCOMPARE(reply->status, 404);
    QCOMPARE(served.get("/get_user_tickers")->status, 200);
}

void TestHistoryEndpoint::documentStaysUnderTheCap()
{
    // The most a document can hold: twelve markets, a full day at the cycle,
    // prices of the most digits a served price has.
    Served served;
    const QStringList twelve = MarketCatalogue::marketKeys().mid(0, 12);
    recordDay(served.history, kNow, twelve);
    const auto reply = served.get("/history?markets=" + twelve.join(u',').toLatin1());
    QVERIFY(reply);
    QCOMPARE(reply->status, 200);
    // The clients' cap on a body.
    QVERIFY2(reply->body.size() < 16 * 1024 * 1024,
             qPrintable(QString::number(reply->body.size())));
    QCOMPARE(QJsonDocument::fromJson(reply->body)
                 .object()
                 .value(QStringLiteral("markets"))
                 .toObject()
                 .size(),
             12);
}

void TestHistoryEndpoint::simulationHasAPastAtOnce()
{
    SimulatedTickerSource source(3);
    PriceHistory history(nullptr, [] { return kNow; });
    SimulatedHistory simulated(source, history, 3, [] { return kNow; });
    simulated.start();

    const auto day = history.points(QStringLiteral("okcoin"), HistoryRange::Range::Day);
    const auto month = history.points(QStringLiteral("okcoin"), HistoryRange::Range::Month);
    QCOMPARE(day.size(), size_t(8640));
    QCOMPARE(day.back().time, kNow);
    QCOMPARE(day[1].time - day[0].time, qint64(SimulatedHistory::kCycleSeconds));
    QVERIFY(month.size() >= size_t(30 * 288 - 1));
    // It ends where the walk is, and wanders as a market might.
    const PriceCycle now = source.prices(kNow);
    QCOMPARE(day.back().usd, now.prices[6].usd);
    for (const HistoryPoint &point : month) {
        QVERIFY(point.usd > now.prices[6].usd / 3 && point.usd < now.prices[6].usd * 3);
        QCOMPARE(point.cny, std::round(point.usd * source.usdToCny() * 100) / 100);
    }
    QVERIFY(day.front().usd != day.back().usd);

    // A history that has points is not made up again.
    const qsizetype size = history.size();
    SimulatedHistory again(source, history, 4, [] { return kNow + 10; });
    again.start();
    // One cycle more: a point in, the oldest out, the five minutes' point replaced.
    QCOMPARE(history.size(), size);
    QCOMPARE(history.points(QStringLiteral("okcoin"), HistoryRange::Range::Day).back().time,
             kNow + 10);
}

void TestHistoryEndpoint::programModes_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::newRow("simulated: in memory, a past at once") << QStringList{"--seed", "1"} << 200;
    QTest::newRow("simulated on a database") << QStringList{"--history", "DB"} << 200;
    QTest::newRow("none") << QStringList{"--history", "none"} << 404;
    QTest::newRow("a fixture keeps none")
        << QStringList{"--fixture", TestSupport::dataPath("tickers_rules.json")} << 404;
    // Refused before it starts: exit 2.
    QTest::newRow("a relative path") << QStringList{"--history", "history.sqlite"} << 2;
    QTest::newRow("a word it does not know") << QStringList{"--history", "disk"} << 2;
    QTest::newRow("a fixture has no past")
        << QStringList{"--fixture", TestSupport::dataPath("tickers_rules.json"), "--history",
                       "memory"}
        << 2;
    // A database that cannot be had: the history in memory, and said.
    QTest::newRow("a path it cannot use")
        << QStringList{"--history", "/proc/tarvex/h.sqlite"} << 200;
}

void TestHistoryEndpoint::programModes()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QTemporaryDir dir;
    arguments.replaceInStrings(QRegularExpression("^DB$"), dir.filePath("state/history.sqlite"));
    QProcess tickerd;
    tickerd.start(TARVEX_TICKERD_PATH, QStringList{"--port", "0"} + arguments);
    QVERIFY(tickerd.waitForStarted());
    if (status == 2) {
        QVERIFY(tickerd.waitForFinished(10000));
        QCOMPARE(tickerd.exitCode(), 2);
        const QByteArray error = tickerd.readAllStandardError();
        QVERIFY2(error.contains("Not memory, none or an absolute path") ||
                     error.contains("not --fixture"),
                 error.constData());
        return;
    }
    QVERIFY(tickerd.waitForReadyRead(20000));
    const QString banner = QString::fromUtf8(tickerd.readLine());
    const auto match =
        QRegularExpression("listening on http://127\\.0\\.0\\.1:(\\d+)/").match(banner);
    QVERIFY2(match.hasMatch(), qPrintable(banner));

    RawHttpClient client;
    QVERIFY(client.connectTo(quint16(match.captured(1).toUInt())));
    QVERIFY(client.send(RawHttpClient::get({}, "/history?markets=okcoin,kraken&range=7d")));
    const auto reply = client.readResponse();
    QVERIFY(reply);
    QCOMPARE(reply->status, status);
    if (status == 200) {
        const QJsonObject markets =
            QJsonDocument::fromJson(reply->body).object().value("markets").toObject();
        QVERIFY(markets.value("kraken").toObject().value("time").toArray().size() >= 2015);
    }
    const bool usable = !arguments.last().startsWith("/proc/");
    // The simulation's own choice, and what a database that cannot be had leaves.
    const bool inMemory = arguments.contains("--seed") || !usable;
    QCOMPARE(banner.contains("history in memory"), inMemory);
    tickerd.terminate();
    QVERIFY(tickerd.waitForFinished(10000));
    if (arguments.contains("--history") && arguments.last().endsWith(".sqlite")) {
        QCOMPARE(QFile::exists(arguments.last()), usable);
        QCOMPARE(tickerd.readAllStandardError().contains("tarvex-tickerd: history: cannot"),
                 !usable);
    }
}

void TestHistoryEndpoint::splicedAnswers_data()
{
    QTest::addColumn<QByteArray>("range");
    QTest::addColumn<qint64>("past");    // seconds of cycles before the first answer
    QTest::addColumn<int>("cycles");     // cycles then, each answered
    QTest::addColumn<qint64>("seconds"); // between cycles
    QTest::addColumn<bool>("fallsOff");
    // A full day, its oldest points falling off one a cycle past a chunk's edge.
    QTest::newRow("24h, falling off")
        << QByteArray("24h") << qint64(86400) << 300 << qint64(10) << true;
    // Fewer points than a chunk, then the first chunk made.
    QTest::newRow("24h, a short past")
        << QByteArray("24h") << qint64(2000) << 80 << qint64(10) << false;
    // Several points fall off at once.
    QTest::newRow("24h, a slow cycle")
        << QByteArray("24h") << qint64(86400) << 40 << qint64(97) << true;
    // The newest five-minute point changes at every cycle, the oldest ones fall off.
    // A cycle shorter than the day's resolution: thinned, written whole.
    QTest::newRow("24h, thinned") << QByteArray("24h") << qint64(86400) << 20 << qint64(5) << false;
    QTest::newRow("30d") << QByteArray("30d") << qint64(30 * 86400) << 90 << qint64(40) << true;
    QTest::newRow("7d") << QByteArray("7d") << qint64(7 * 86400) << 90 << qint64(40) << true;
}

void TestHistoryEndpoint::splicedAnswers()
{
    QFETCH(QByteArray, range);
    QFETCH(qint64, past);
    QFETCH(int, cycles);
    QFETCH(qint64, seconds);
    const QStringList markets{QStringLiteral("kraken"), QStringLiteral("okcoin_ltc")};
    Served served;
    QList<PriceCycle> before;
    const qint64 every = std::min<qint64>(seconds, 10);
    for (qint64 t = served.now - past + every; t <= served.now; t += every) {
        before.append(madeUpCycle(t, markets));
    }
    served.history.record(before);
    const auto query = std::get<HistoryEndpoint::Query>(
        HistoryEndpoint::parse({{"markets", "kraken,okcoin_ltc,coinbase"}, {"range", range}}));

    for (int cycle = 0; cycle <= cycles; ++cycle) {
        if (cycle > 0) {
            served.now += seconds;
            served.history.record(madeUpCycle(served.now, markets));
        }
        const QByteArray plainly = served.endpoint.document(query);
        QCOMPARE(served.endpoint.encoded(query, false, 1), plainly);
        const auto inflated =
            ZlibCodec::inflate(served.endpoint.encoded(query, true, 1), 1 << 26, false);
        QVERIFY2(inflated.data, qPrintable(inflated.error));
        QCOMPARE(*inflated.data, plainly);
        if (cycle % 50 == 0 || cycle == cycles) {
            // Over HTTP, read as JSON, against the document made plainly.
            const auto reply =
                served.get("/history?markets=kraken,okcoin_ltc,coinbase&range=" + range,
                           "Accept-Encoding: gzip\r\n");
            QVERIFY(reply);
            QCOMPARE(reply->header("Content-Encoding"), QByteArray("gzip"));
            const auto body = ZlibCodec::inflate(reply->body, 1 << 26, false);
            QVERIFY(body.data);
            QJsonParseError error;
            const QJsonDocument read = QJsonDocument::fromJson(*body.data, &error);
            QCOMPARE(error.error, QJsonParseError::NoError);
            QCOMPARE(read, QJsonDocument::fromJson(plainly));
        }
    }
    QFETCH(bool, fallsOff);
    QCOMPARE(served.history.series(markets[0], *HistoryRange::named(range)).first > 0, fallsOff);
}

void TestHistoryEndpoint::splicer_data()
{
    // Texts, a piece where it starts with '*'.
    QTest::addColumn<QStringList>("parts");
    QTest::newRow("nothing") << QStringList{};
    QTest::newRow("text alone") << QStringList{QStringLiteral("[1,2,3]")};
    QTest::newRow("a piece alone") << QStringList{QStringLiteral("*1,2,3,")};
    QTest::newRow("an empty piece")
        << QStringList{QStringLiteral("["), QStringLiteral("*"), QStringLiteral("]")};
    QTest::newRow("pieces in a row")
        << QStringList{QStringLiteral("*aaaa"), QStringLiteral("*aaaa"), QStringLiteral("*bbb")};
    QTest::newRow("text between pieces")
        << QStringList{QStringLiteral("{"), QStringLiteral("*aaaaaaaa,"), QStringLiteral("b"),
                       QStringLiteral("*aaaaaaaa,"), QStringLiteral("}")};
}

void TestHistoryEndpoint::splicer()
{
    QFETCH(QStringList, parts);
    // A long piece, so that its compression refers back inside itself.
    const std::string repeated(70000, 'x');
    for (const int level : {1, 6}) {
        GzipSplicer splicer(level);
        GzipSplicer other(9); // pieces are made by another splicer
        QByteArray expected;
        for (const QString &part : parts) {
            std::string text = part.mid(part.startsWith(u'*') ? 1 : 0).toStdString();
            if (text == "bbb") {
                text = repeated;
            }
            expected += QByteArray::fromStdString(text);
            if (part.startsWith(u'*')) {
                splicer.append(other.piece(text));
            } else {
                splicer.append(text);
            }
        }
        for (int round = 0; round < 2; ++round) { // a finished splicer starts again
            const QByteArray gzip = splicer.finish();
            QVERIFY(gzip.startsWith("\x1f\x8b\x08"));
            const auto inflated = ZlibCodec::inflate(gzip, 1 << 20, false);
            QVERIFY2(inflated.data, qPrintable(inflated.error));
            QCOMPARE(*inflated.data, round == 0 ? expected : QByteArray());
        }
    }
}

QTEST_GUILESS_MAIN(TestHistoryEndpoint)
#include "TestHistoryEndpoint.moc"
