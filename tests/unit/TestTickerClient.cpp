#include "TarvexConfig.h"
#include "market/TickerClient.h"
#include "net/HttpClient.h"
#include "net/ZlibCodec.h"
#include "presentation/DailyChange.h"
#include "support/LoopbackHttpServer.h"
#include "support/LoopbackUnixHttpServer.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <memory>

using namespace std::chrono_literals;

namespace {

struct Result
{
    int calls = 0;
    int failures = 0;
    MarketQuoteMap records;
    TickerValue updateTime;
    FetchError error;
};

std::shared_ptr<Result> fetch(TickerClient &client)
{
    auto result = std::make_shared<Result>();
    client.fetch(
        [result](const TickerSnapshot &snapshot) {
            ++result->calls;
            result->records = snapshot.records;
            result->updateTime = snapshot.updateTime;
        },
        [result](const FetchError &error) {
            ++result->failures;
            result->error = error;
        });
    const bool ended = QTest::qWaitFor([&] { return result->calls + result->failures > 0; }, 20000);
    Q_UNUSED(ended); // the counts say what happened
    QTest::qWait(50);
    return result;
}

QByteArray fileContents(const QString &name)
{
    QFile file(TestSupport::dataPath(name));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

TickerSnapshot decodeFixture(const QString &name)
{
    return TickerClient::decodeTickerDocument(fileContents(name)).value_or(TickerSnapshot{});
}

} // namespace

class TestTickerClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decodingRules_data();
    void decodingRules();
    void keptAsReceived();
    void openCarriedWhenPresent();
    void emptyTickers();
    void missingTickersGiveEmptyMap();
    void fetchDecodesEveryEncoding_data();
    void fetchDecodesEveryEncoding();
    void failedFetch_data();
    void failedFetch();
    void exactHeadersOnTheWire_data();
    void exactHeadersOnTheWire();
    void origin_data();
    void origin();
    void baseUrlFromEnvironment();
};

void TestTickerClient::decodingRules_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("present");
    QTest::addColumn<double>("lastUsd");
    QTest::addColumn<double>("preLastCny");
    QTest::addColumn<qint64>("volume");

    QTest::newRow("complete entry") << "okcoin_ltc" << true << 24.61 << 149.2 << qint64(152340);
    QTest::newRow("duplicate alias: the last wins")
        << "huobi" << true << 702.5 << 4263.0 << qint64(2000);
    QTest::newRow("missing prev_last reads 0")
        << "btcchina" << true << 820.3 << 0.0 << qint64(5000);
    QTest::newRow("strings and numbers mixed")
        << "bitstamp" << true << 812.99 << 4948.1 << qint64(8123);
    QTest::newRow("key outside the catalogue kept")
        << "not_in_catalogue" << true << 0.0 << 0.0 << qint64(0);
    QTest::newRow("ask not an object: skipped") << "bter" << false << 0.0 << 0.0 << qint64(0);
}

void TestTickerClient::decodingRules()
{
    QFETCH(QString, key);
    QFETCH(bool, present);
    QFETCH(double, lastUsd);
    QFETCH(double, preLastCny);
    QFETCH(qint64, volume);

    const TickerSnapshot snapshot = decodeFixture("tickers_rules.json");
    // Non-objects, a missing and a null alias are skipped as well.
    QCOMPARE(snapshot.records.keys(),
             QStringList({"bitstamp", "btcchina", "huobi", "not_in_catalogue", "okcoin_ltc"}));
    QCOMPARE(snapshot.records.contains(key), present);
    if (!present) {
        return;
    }
    const MarketQuote market = snapshot.records.value(key);
    QCOMPARE(market.exchangeAlias(), TickerValue(key));
    QCOMPARE(market.lastPrice().usd().doubleValue(), lastUsd);
    QCOMPARE(market.preLastPrice().cny().doubleValue(), preLastCny);
    QCOMPARE(market.volume().integerValue(), volume);
}

void TestTickerClient::keptAsReceived()
{
    const TickerSnapshot snapshot = decodeFixture("tickers_rules.json");
    QCOMPARE(snapshot.updateTime, TickerValue("2013-12-18 16:04:05"));

    const MarketQuote bitstamp = snapshot.records.value("bitstamp");
    QCOMPARE(bitstamp.lastPrice().usd(), TickerValue("812.99"));
    QCOMPARE(bitstamp.lastPrice().cny(), TickerValue(4951.1));
    QCOMPARE(bitstamp.preLastPrice().cny(), TickerValue("4948.1"));
    QCOMPARE(bitstamp.symbol(), TickerValue("BTCUSD"));
    QCOMPARE(bitstamp.exchange(), TickerValue("Bitstamp"));
    // A price member that is not an object, or missing, gives an empty price.
    QVERIFY(bitstamp.bidPrice().usd().isAbsent() && bitstamp.bidPrice().cny().isAbsent());
    QVERIFY(bitstamp.highPrice().usd().isAbsent() && bitstamp.highPrice().cny().isAbsent());
    QCOMPARE(bitstamp.askPrice().usd(), TickerValue(813.4));

    const MarketQuote huobi = snapshot.records.value("huobi");
    QVERIFY(huobi.volume().isNumber());
    QCOMPARE(huobi.preVolume(), TickerValue(1990));

    const MarketQuote btcchina = snapshot.records.value("btcchina");
    QVERIFY(btcchina.preLastPrice().usd().isAbsent());
    QCOMPARE(btcchina.preLastPrice().usd().integerValue(), 0);
}

void TestTickerClient::openCarriedWhenPresent()
{
    const auto snapshot = TickerClient::decodeTickerDocument(R"({"tickers": [
        {"exchange_alias": "okcoin_ltc", "ask": {}, "last": {"usd": 24.61, "cny": "157.3"},
         "open": {"usd": "23.4", "cny": 149.8}},
        {"exchange_alias": "huobi", "ask": {}, "open": "not an object"},
        {"exchange_alias": "bitstamp", "ask": {}}
    ]})");
    QVERIFY(snapshot);
    const MarketQuote ltc = snapshot->records.value("okcoin_ltc");
    QCOMPARE(ltc.openPrice().usd(), TickerValue("23.4"));
    QCOMPARE(ltc.openPrice().cny(), TickerValue(149.8));
    QVERIFY(DailyChange::hasOpen(ltc));
    QVERIFY(!DailyChange::hasOpen(snapshot->records.value("huobi")));
    QVERIFY(!DailyChange::hasOpen(snapshot->records.value("bitstamp")));
    // The design's fixture has none anywhere.
    for (const MarketQuote &market : decodeFixture("tickers_rules.json").records) {
        QVERIFY(!DailyChange::hasOpen(market));
    }
}

void TestTickerClient::emptyTickers()
{
    const auto snapshot = TickerClient::decodeTickerDocument(fileContents("tickers_empty.json"));
    QVERIFY(snapshot);
    QVERIFY(snapshot->records.isEmpty());
    QCOMPARE(snapshot->updateTime.toString(), "1387353600");
}

void TestTickerClient::missingTickersGiveEmptyMap()
{
    const auto noTickers = TickerClient::decodeTickerDocument(R"({"time": "t"})");
    QVERIFY(noTickers && noTickers->records.isEmpty());
    QCOMPARE(noTickers->updateTime, TickerValue("t"));
    const auto notArray = TickerClient::decodeTickerDocument(R"({"tickers": {"a": 1}})");
    QVERIFY(notArray && notArray->records.isEmpty());
    QVERIFY(notArray->updateTime.isAbsent());
}

void TestTickerClient::fetchDecodesEveryEncoding_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("encoding");

    const QByteArray document = fileContents("tickers_rules.json");
    QTest::newRow("identity") << document << QByteArray();
    QTest::newRow("gzip") << fileContents("tickers_rules.json.gz") << QByteArray("gzip");
    QTest::newRow("deflate zlib") << ZlibCodec::compress(document, ZlibCodec::Format::Zlib)
                                  << QByteArray("deflate");
    QTest::newRow("deflate raw") << ZlibCodec::compress(document, ZlibCodec::Format::RawDeflate)
                                 << QByteArray("deflate");
}

void TestTickerClient::fetchDecodesEveryEncoding()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, encoding);

    LoopbackHttpServer server;
    QVERIFY(server.listen());
    LoopbackHttpServer::Headers headers = {{"Content-Type", "application/json"}};
    if (!encoding.isEmpty()) {
        headers.append({"Content-Encoding", encoding});
    }
    server.setResponder(LoopbackHttpServer::respond(200, body, headers));
    TickerClient client(server.baseUrl());

    const auto result = fetch(client);
    QCOMPARE(result->failures, 0);
    QCOMPARE(result->calls, 1);
    const TickerSnapshot expected = decodeFixture("tickers_rules.json");
    QCOMPARE(result->records.size(), 5);
    QVERIFY(result->records == expected.records);
    QCOMPARE(result->updateTime, expected.updateTime);
}

void TestTickerClient::failedFetch_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QByteArray>("response");
    // What the error says besides its reason: the status of an error reply
    // (0: none came, or it held no ticker document; -1: a reply cut short,
    // whatever its status line said) and its Retry-After in seconds (-1: none).
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("retryAfter");

    using S = LoopbackHttpServer;
    const QByteArray document = fileContents("tickers_rules.json");
    const QByteArray gzip = fileContents("tickers_rules.json.gz");

    QTest::newRow("status 500") << "raw" << S::response(500, document) << 500 << -1;
    QTest::newRow("503 asks to wait 120 s")
        << "raw" << S::response(503, "busy", {{"Retry-After", "120"}}) << 503 << 120;
    QTest::newRow("429 until a date gone by")
        << "raw" << S::response(429, {}, {{"Retry-After", "Sun, 06 Nov 1994 08:49:37 GMT"}}) << 429
        << 0;
    QTest::newRow("Retry-After that does not read")
        << "raw" << S::response(503, {}, {{"Retry-After", "soon"}}) << 503 << -1;
    QTest::newRow("empty body") << "raw" << S::response(200, {}) << 0 << -1;
    QTest::newRow("blank body") << "raw" << S::response(200, " \r\n") << 0 << -1;
    QTest::newRow("not JSON") << "raw" << S::response(200, "<html>busy</html>") << 0 << -1;
    QTest::newRow("top level array") << "raw" << S::response(200, "[{\"tickers\": []}]") << 0 << -1;
    QTest::newRow("top level scalar") << "raw" << S::response(200, "42") << 0 << -1;
    QTest::newRow("Content-Length shorter than body")
        << "raw" << S::response(200, document, {{"Content-Length", "100"}}) << 0 << -1;
    QTest::newRow("Content-Length longer than body")
        << "raw"
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 99999\r\nConnection: close\r\n\r\n") +
               document
        << -1 << -1;
    QTest::newRow("truncated gzip")
        << "raw" << S::response(200, gzip.left(gzip.size() - 20), {{"Content-Encoding", "gzip"}})
        << -1 << -1;
    QTest::newRow("never answers") << "silent" << QByteArray() << 0 << -1;
    // Each reply on a connection of its own, closed without saying so.
    QTest::newRow("redirects without end, closing after each reply")
        << "raw"
        << QByteArray("HTTP/1.1 302 Found\r\nLocation: /get_user_tickers\r\n"
                      "Content-Length: 0\r\n\r\n")
        << -1 << -1;
}

void TestTickerClient::failedFetch()
{
    QFETCH(QString, mode);
    QFETCH(QByteArray, response);
    QFETCH(int, status);
    QFETCH(int, retryAfter);

    LoopbackHttpServer server;
    QVERIFY(server.listen());
    server.setResponder(mode == "silent" ? LoopbackHttpServer::silent()
                                         : LoopbackHttpServer::raw(response));
    TickerClient client(server.baseUrl());
    client.httpClient().setDeadline(1s);

    // Exactly one diagnostic line, and nothing else.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^faild:\\S.*$"));
    QTest::failOnWarning(QRegularExpression(".*"));
    const auto result = fetch(client);
    QCOMPARE(result->calls, 0);
    QCOMPARE(result->failures, 1);
    QVERIFY(!result->error.reason.isEmpty());
    if (status >= 0) {
        QCOMPARE(result->error.status, status);
    }
    QCOMPARE(result->error.retryAfter.has_value(), retryAfter >= 0);
    if (retryAfter >= 0) {
        QCOMPARE(result->error.retryAfter->count(), retryAfter);
    }
}

void TestTickerClient::exactHeadersOnTheWire_data()
{
    QTest::addColumn<bool>("overUnixSocket");

    QTest::newRow("TCP") << false;
    QTest::newRow("unix domain socket") << true;
}

void TestTickerClient::exactHeadersOnTheWire()
{
    QFETCH(bool, overUnixSocket);

    const QByteArray document = fileContents("tickers_empty.json");
    LoopbackHttpServer server;
    QVERIFY(server.listen());
    server.setResponder(LoopbackHttpServer::respond(200, document));
    LoopbackUnixHttpServer socketServer(
        "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(document.size()) + "\r\n\r\n" +
        document);
    QVERIFY(socketServer.listen());
    TickerClient client(overUnixSocket ? QUrl("unix:" + socketServer.socketPath())
                                       : server.baseUrl());
    QCOMPARE(fetch(client)->calls, 1);

    const QList<QByteArray> &requests =
        overUnixSocket ? socketServer.requests() : server.requests();
    QCOMPARE(requests.size(), 1);
    const QByteArray request = requests.first();
    QVERIFY(request.startsWith("GET /get_user_tickers HTTP/1.1\r\n"));
    const QByteArray host =
        overUnixSocket ? "localhost" : "127.0.0.1:" + QByteArray::number(server.baseUrl().port());
    // The design's seven, in its order, between the host and our user market;
    // nothing of libcurl's own.
    const QList<QByteArray> expected = {
        "Host: " + host,
        "Accept: application/json, text/javascript, */*; q=0.01",
        "X-Requested-With: XMLHttpRequest",
        "Accept-Encoding: gzip, deflate",
        "Accept-Language: en-us",
        "Content-Type: application/x-www-form-urlencoded;",
        "Origin: http://" + host,
        "Content-Length: 0",
        "User-Agent: " + HttpClient::userAgent(),
    };
    QCOMPARE(LoopbackHttpServer::headerLines(request), expected);
}

void TestTickerClient::origin_data()
{
    QTest::addColumn<QString>("baseUrl");
    QTest::addColumn<QByteArray>("origin");

    QTest::newRow("default") << "http://127.0.0.1:8642/" << QByteArray("http://127.0.0.1:8642");
    QTest::newRow("no port") << "http://tickers.example.org/"
                             << QByteArray("http://tickers.example.org");
    QTest::newRow("path dropped") << "http://example.org:81/api/v1/"
                                  << QByteArray("http://example.org:81");
    QTest::newRow("credentials dropped")
        << "http://user:secret@example.org/" << QByteArray("http://example.org");
    QTest::newRow("IPv6") << "http://[::1]:8642/" << QByteArray("http://[::1]:8642");
    QTest::newRow("the scheme's own port")
        << "http://example.org:80/" << QByteArray("http://example.org");
    QTest::newRow("https port") << "https://example.org:443/" << QByteArray("https://example.org");
    QTest::newRow("443 over http is kept")
        << "http://example.org:443/" << QByteArray("http://example.org:443");
    QTest::newRow("80 over https is kept")
        << "https://example.org:80/" << QByteArray("https://example.org:80");
    QTest::newRow("https, another port")
        << "https://example.org:8443/" << QByteArray("https://example.org:8443");
    QTest::newRow("scheme and host in capitals")
        << "HTTP://Tickers.Example.ORG:80/" << QByteArray("http://tickers.example.org");
    QTest::newRow("query and fragment dropped")
        << "http://example.org:8642/?a=1#top" << QByteArray("http://example.org:8642");
    QTest::newRow("unix domain socket")
        << "unix:/run/user/1000/tarvex/tickerd.sock" << QByteArray("http://localhost");
    QTest::newRow("unix domain socket and a path")
        << "unix:/run/tickerd.sock:/api/" << QByteArray("http://localhost");
}

void TestTickerClient::origin()
{
    QFETCH(QString, baseUrl);
    QFETCH(QByteArray, origin);
    QCOMPARE(TickerClient::originOf(QUrl(baseUrl)), origin);

    TickerClient client{QUrl(baseUrl)};
    const auto headers = client.httpClient().defaultHeaders();
    QCOMPARE(headers.size(), 7);
    QCOMPARE(headers.at(5), qMakePair(QByteArray("Origin"), origin));
}

void TestTickerClient::baseUrlFromEnvironment()
{
    const QByteArray saved = qgetenv("TARVEX_BASE_URL");
    qputenv("TARVEX_BASE_URL", "http://10.1.2.3:9999/");
    QCOMPARE(TickerClient::defaultBaseUrl(), QUrl("http://10.1.2.3:9999/"));
    qputenv("TARVEX_BASE_URL", "unix:/run/user/1000/tarvex/tickerd.sock");
    QCOMPARE(TickerClient::defaultBaseUrl(), QUrl("unix:/run/user/1000/tarvex/tickerd.sock"));
    QVERIFY(TickerClient::isUsableBaseUrl(TickerClient::defaultBaseUrl()));
    qunsetenv("TARVEX_BASE_URL");
    QCOMPARE(TickerClient::defaultBaseUrl(), QUrl(TARVEX_BASE_URL));
    qputenv("TARVEX_BASE_URL", saved);
}

QTEST_GUILESS_MAIN(TestTickerClient)
#include "TestTickerClient.moc"
