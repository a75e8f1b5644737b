#include "live/LiveTickerFeed.h"
#include "live/SourcePoller.h"
#include "market/TickerClient.h"
#include "net/ZlibCodec.h"
#include "support/StandInExchanges.h"
#include "support/TickerFixtures.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>
#include <cmath>
#include <memory>

namespace {

const QDateTime kStart(QDate(2026, 12, 18), QTime(9, 30, 0));

double cents(double value)
{
    return std::round(value * 100) / 100;
}

// Every market served live, in catalogue order.
const QStringList kAllLive{"bitstamp", "bter",         "okcoin",  "okcoin_ltc",
                           "bter_ltc", "huobi",        "kraken",  "kraken_ltc",
                           "coinbase", "coinbase_ltc", "binance", "binance_ltc"};

} // namespace

class TestLiveTickerFeed : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void documentForm();
    void previousPoll();
    void addedMarkets_data();
    void addedMarkets();
    void requestsPerCycle();
    void addedSourceFailures_data();
    void addedSourceFailures();
    void failureTimeline_data();
    void failureTimeline();
    void pauses_data();
    void pauses();
    void pauseFor_data();
    void pauseFor();
    void rate();
    void rateAge_data();
    void rateAge();
    void fixedRate();
    void exchangeTimeSetsAge();
    void sourceBaseUrl_data();
    void sourceBaseUrl();

private:
    std::unique_ptr<LiveTickerFeed> makeFeed(std::optional<double> fixedRate = std::nullopt);
    // One poll cycle at the current clock; its log line.
    QString poll();
    QJsonObject document() const;

    std::unique_ptr<StandInExchanges> m_exchanges;
    std::unique_ptr<LiveTickerFeed> m_feed;
    QDateTime m_now;
};

void TestLiveTickerFeed::init()
{
    m_feed.reset();
    m_exchanges = std::make_unique<StandInExchanges>();
    QVERIFY(m_exchanges->listen());
    m_exchanges->setClock([this] { return m_now; });
    m_now = kStart;
    m_feed = makeFeed();
}

std::unique_ptr<LiveTickerFeed> TestLiveTickerFeed::makeFeed(std::optional<double> fixedRate)
{
    LiveTickerFeed::Settings settings;
    settings.pollInterval = std::chrono::seconds(1); // the hang's deadline: 0.8 s
    settings.staleAfter = std::chrono::seconds(120);
    settings.sourceUrls = m_exchanges->sourceUrls();
    settings.fixedUsdToCny = fixedRate;
    settings.clock = [this] { return m_now; };
    auto feed = std::make_unique<LiveTickerFeed>(settings);
    feed->setLogging(false);
    return feed;
}

QString TestLiveTickerFeed::poll()
{
    QSignalSpy cycle(m_feed.get(), &LiveTickerFeed::cycleFinished);
    m_feed->pollNow();
    if (cycle.isEmpty() && !cycle.wait(5000)) {
        return "(no end of cycle)";
    }
    return cycle.first().first().toString();
}

QJsonObject TestLiveTickerFeed::document() const
{
    return QJsonDocument::fromJson(m_feed->current().json).object();
}

void TestLiveTickerFeed::documentForm()
{
    QCOMPARE(document().value("tickers").toArray().size(), 0);
    // Before any source answered: why the table is empty.
    QCOMPARE(document().value("sources").toObject(),
             QJsonObject({{"total", 7}, {"failing", 0}, {"waiting", 7}}));
    QVERIFY(document().value("rate").isNull());
    const QString line = poll();
    QCOMPARE(line, "2026-12-18T09:30:00 poll: bitstamp ok, okx ok, htx ok, gate ok, kraken ok, "
                   "coinbase ok, binance ok, rates ok (1 USD = 7.0412 CNY on 2026-12-17); "
                   "12 of 12 markets served");

    const QJsonObject doc = document();
    QCOMPARE(TickerFixtures::keysOf(doc), kAllLive); // catalogue order
    QCOMPARE(doc.value("time").toString(), "2026-12-18 09:30:00");
    QCOMPARE(doc.value("usd_cny").toDouble(), 7.0412);
    QCOMPARE(doc.value("usd_cny_date").toString(), "2026-12-17");
    const qint64 rateAge =
        QDateTime(QDate(2026, 12, 17), QTime(0, 0), QTimeZone::utc()).secsTo(kStart);
    QCOMPARE(doc.value("rate").toObject(), QJsonObject({{"usd_cny", 7.0412},
                                                        {"date", "2026-12-17"},
                                                        {"age", rateAge},
                                                        {"stale", false},
                                                        {"fixed", false}}));
    QCOMPARE(doc.value("sources").toObject(),
             QJsonObject({{"total", 7}, {"failing", 0}, {"waiting", 0}}));

    const QJsonObject okx = TickerFixtures::tickerOf(doc, "okcoin_ltc");
    QCOMPARE(okx.value("source").toString(), "OKX LTC-USDT");
    QCOMPARE(okx.value("exchange").toString(), "OKX");
    QCOMPARE(okx.value("age").toInt(-1), 0);
    QCOMPARE(okx.value("open").toObject().value("usd").toDouble(), 77.09);
    QVERIFY(!TickerFixtures::tickerOf(doc, "bter").contains("open")); // Gate gives no 24-hour open
    QCOMPARE(TickerFixtures::tickerOf(doc, "huobi").value("source").toString(), "HTX btcusdt");

    // What the tray reads of it.
    const auto snapshot = TickerClient::decodeTickerDocument(m_feed->current().json);
    QVERIFY(snapshot);
    QCOMPARE(snapshot->records.size(), 12);
    const MarketQuote bitstamp = snapshot->records.value("bitstamp");
    QCOMPARE(bitstamp.lastPrice().usd().doubleValue(), 87412.0);
    QCOMPARE(bitstamp.lastPrice().cny().doubleValue(), cents(87412 * 7.0412));
    QCOMPARE(bitstamp.bidPrice().usd().doubleValue(), 87405.0);
    QCOMPARE(bitstamp.askPrice().usd().doubleValue(), 87416.0);
    QCOMPARE(bitstamp.highPrice().usd().doubleValue(), 88250.0);
    QCOMPARE(bitstamp.lowPrice().cny().doubleValue(), cents(85742 * 7.0412));
    QCOMPARE(bitstamp.volume().doubleValue(), 1284.61253914);
    // The first poll has no earlier one: its values are their own previous reading.
    QCOMPARE(bitstamp.preLastPrice().usd().doubleValue(), 87412.0);
    QCOMPARE(bitstamp.preVolume().doubleValue(), 1284.61253914);
    const MarketQuote huobi = snapshot->records.value("huobi");
    QCOMPARE(huobi.bidPrice().usd().doubleValue(), 87391.04);
    QCOMPARE(huobi.volume().doubleValue(), 3312.0472018354);
    const MarketQuote gate = snapshot->records.value("bter_ltc");
    QCOMPARE(gate.askPrice().cny().doubleValue(), cents(78.44 * 7.0412));

    // Reading the document asks no one anything.
    const int asked = m_exchanges->requests();
    for (int i = 0; i < 100; ++i) {
        QVERIFY(!m_feed->current().json.isEmpty());
    }
    QTest::qWait(50);
    QCOMPARE(m_exchanges->requests(), asked);
}

void TestLiveTickerFeed::previousPoll()
{
    poll();
    const quint64 version = m_feed->current().version;
    m_exchanges->setBody("/api/v2/ticker/btcusd/",
                         R"({"last": "87990.5", "bid": "87990", "ask": "87991", "high": "88300",
                             "low": "85800", "volume": "1301.5"})");
    m_now = m_now.addSecs(10);
    poll();
    QVERIFY(m_feed->current().version != version);
    const QJsonObject bitstamp = TickerFixtures::tickerOf(document(), "bitstamp");
    QCOMPARE(bitstamp.value("last").toObject().value("usd").toDouble(), 87990.5);
    QCOMPARE(bitstamp.value("prev_last").toObject().value("usd").toDouble(), 87412.0);
    QCOMPARE(bitstamp.value("prev_high").toObject().value("usd").toDouble(), 88250.0);
    // Each previous value is the first poll's value of the same quantity.
    const auto previous = [&](const char *member) {
        return bitstamp.value(member).toObject().value("usd").toDouble();
    };
    QCOMPARE(previous("prev_bid"), 87405.0);
    QCOMPARE(previous("prev_ask"), 87416.0);
    QCOMPARE(previous("prev_low"), 85742.0);
    QCOMPARE(bitstamp.value("low").toObject().value("usd").toDouble(), 85800.0);
    QCOMPARE(bitstamp.value("prev_bid").toObject().value("cny").toDouble(), cents(87405 * 7.0412));
    QCOMPARE(bitstamp.value("volume").toDouble(), 1301.5);
    QCOMPARE(bitstamp.value("prev_volume").toDouble(), 1284.61253914);
    QVERIFY(!bitstamp.contains("open"));
    // Unchanged upstream: the previous reading is the same as the current one.
    const QJsonObject okx = TickerFixtures::tickerOf(document(), "okcoin");
    QCOMPARE(okx.value("prev_last"), okx.value("last"));
}

// The added markets as the stand-ins answer them with the documented
// examples: dollars as the example says, yuan the dollars times the rate.
void TestLiveTickerFeed::addedMarkets_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("source");        // the entry's "source"
    QTest::addColumn<QList<double>>("dollars"); // last, bid, ask, high, low
    QTest::addColumn<double>("volume");
    QTest::addColumn<double>("open"); // -1: none in the document

    // Kraken: c, b, a; h and l of the last 24 hours; v of the last 24 hours;
    // its "o" (midnight UTC) is not the price 24 hours ago.
    QTest::newRow("kraken") << "kraken"
                            << "Kraken XBTUSD"
                            << QList<double>{30303.2, 30300.0, 30300.1, 31631.0, 29868.3}
                            << 4412.73601799 << -1.0;
    QTest::newRow("kraken ltc") << "kraken_ltc"
                                << "Kraken LTCUSD"
                                << QList<double>{82.57, 82.55, 82.58, 83.4, 79.93} << 31877.91234567
                                << -1.0;
    // Coinbase: price, bid, ask and volume of the ticker; high, low, open of the stats.
    QTest::newRow("coinbase") << "coinbase"
                              << "Coinbase BTC-USD"
                              << QList<double>{6813.19, 6813.18, 6813.19, 7292.11, 6650.0}
                              << 5957.11914015 << 6745.61;
    QTest::newRow("coinbase ltc") << "coinbase_ltc"
                                  << "Coinbase LTC-USD"
                                  << QList<double>{82.61, 82.6, 82.62, 83.45, 80.02} << 101872.33118
                                  << 81.12;
    // Binance: lastPrice, bidPrice, askPrice, highPrice, lowPrice, volume,
    // openPrice; USDT priced as dollars.
    QTest::newRow("binance") << "binance"
                             << "Binance BTCUSDT"
                             << QList<double>{87405.12, 87405.11, 87405.12, 88262, 85720.01}
                             << 8913.3 << 86210.5;
    QTest::newRow("binance ltc") << "binance_ltc"
                                 << "Binance LTCUSDT"
                                 << QList<double>{82.62, 82.61, 82.62, 83.5, 80.05} << 412230.112
                                 << 81.23;
}

void TestLiveTickerFeed::addedMarkets()
{
    QFETCH(QString, key);
    QFETCH(QString, source);
    QFETCH(QList<double>, dollars);
    QFETCH(double, volume);
    QFETCH(double, open);

    QVERIFY(poll().endsWith("12 of 12 markets served"));
    const QJsonObject ticker = TickerFixtures::tickerOf(document(), key);
    QCOMPARE(ticker.value("source").toString(), source);
    QCOMPARE(ticker.value("exchange").toString(), source.section(' ', 0, 0));
    QCOMPARE(ticker.value("age").toInt(-1), 0);

    // As the tray and the table read it.
    const auto snapshot = TickerClient::decodeTickerDocument(m_feed->current().json);
    QVERIFY(snapshot);
    const MarketQuote market = snapshot->records.value(key);
    const QList<Price> prices{market.lastPrice(), market.bidPrice(), market.askPrice(),
                              market.highPrice(), market.lowPrice()};
    for (qsizetype i = 0; i < prices.size(); ++i) {
        QCOMPARE(prices[i].usd().doubleValue(), dollars[i]);
        QCOMPARE(prices[i].cny().doubleValue(), cents(dollars[i] * 7.0412));
    }
    QCOMPARE(market.volume().doubleValue(), volume);
    if (open < 0) {
        QVERIFY(!ticker.contains("open"));
    } else {
        QCOMPARE(market.openPrice().usd().doubleValue(), open);
        QCOMPARE(market.openPrice().cny().doubleValue(), cents(open * 7.0412));
    }
}

// One request per exchange for both pairs where its API takes several
// (Kraken, Binance); Coinbase needs a ticker and the stats per product.
void TestLiveTickerFeed::requestsPerCycle()
{
    const QMap<QString, int> perCycle{{"bitstamp", 1}, {"okx", 2},      {"htx", 1},    {"gate", 2},
                                      {"kraken", 1},   {"coinbase", 4}, {"binance", 1}};
    poll();
    for (auto it = perCycle.begin(); it != perCycle.end(); ++it) {
        QCOMPARE(m_exchanges->requests(it.key()), it.value());
    }
    QCOMPARE(m_exchanges->requests("rates"), 1);
    QCOMPARE(m_exchanges->requests(), 13);
    QCOMPARE(m_exchanges->requestsFor("/0/public/Ticker?pair=XBTUSD,LTCUSD"), 1);
    QCOMPARE(m_exchanges->requestsFor(StandInExchanges::kBinancePath), 1);
    for (const char *path : {"/products/BTC-USD/ticker", "/products/BTC-USD/stats",
                             "/products/LTC-USD/ticker", "/products/LTC-USD/stats"}) {
        QCOMPARE(m_exchanges->requestsFor(path), 1);
    }

    // The rate is not due again for hours: twelve a cycle from now on.
    m_now = m_now.addSecs(10);
    poll();
    QCOMPARE(m_exchanges->requests(), 25);
    QCOMPARE(m_exchanges->requests("kraken"), 2);
    QCOMPARE(m_exchanges->requests("coinbase"), 8);
    QCOMPARE(m_exchanges->requests("binance"), 2);
}

// Each added exchange's ways of failing, and a field missing for one pair:
// every other market stays served.
void TestLiveTickerFeed::addedSourceFailures_data()
{
    QTest::addColumn<QString>("source"); // answers `response` to every request; or
    QTest::addColumn<QString>("path");   // this path answers with the body `response`
    QTest::addColumn<QByteArray>("response");
    QTest::addColumn<QString>("logged");
    QTest::addColumn<QStringList>("missing");
    QTest::addColumn<int>("pause"); // seconds the source is left alone

    using Http = LoopbackHttpServer;
    const auto recorded = &StandInExchanges::recorded;
    QTest::newRow("kraken error in a 200")
        << "kraken" << QString() << Http::response(200, recorded("kraken-error.json"))
        << "kraken failed (error EQuery:Unknown asset pair)" << QStringList{"kraken", "kraken_ltc"}
        << 0;
    QTest::newRow("kraken not JSON")
        << "kraken" << QString() << Http::response(200, recorded("not-json.html"))
        << "kraken failed (reply is not JSON" << QStringList{"kraken", "kraken_ltc"} << 0;
    QTest::newRow("kraken ltc without a bid: served without")
        << QString() << "/0/public/Ticker?pair=XBTUSD,LTCUSD"
        << recorded("kraken-ltc-missing-bid.json") << "kraken ok" << QStringList{} << 0;
    QTest::newRow("coinbase 404") << "coinbase" << QString()
                                  << Http::response(404, recorded("coinbase-error.json"))
                                  << "coinbase failed (HTTP 404: error: NotFound)"
                                  << QStringList{"coinbase", "coinbase_ltc"} << 0;
    QTest::newRow("coinbase error in a 200")
        << "coinbase" << QString() << Http::response(200, recorded("coinbase-error.json"))
        << "coinbase failed (error: NotFound)" << QStringList{"coinbase", "coinbase_ltc"} << 0;
    QTest::newRow("coinbase ltc stats without a low: served without")
        << QString() << "/products/LTC-USD/stats" << recorded("coinbase-stats-no-low.json")
        << "coinbase ok" << QStringList{} << 0;
    QTest::newRow("coinbase 429") << "coinbase" << QString()
                                  << Http::response(429, "{}", {{"Retry-After", "30"}})
                                  << "coinbase failed (HTTP 429), paused until 2026-12-18 09:30:30"
                                  << QStringList{"coinbase", "coinbase_ltc"} << 30;
    QTest::newRow("binance 400 with an error")
        << "binance" << QString() << Http::response(400, recorded("binance-error.json"))
        << "binance failed (HTTP 400: error -1121: Invalid symbol.)"
        << QStringList{"binance", "binance_ltc"} << 0;
    QTest::newRow("binance error in a 200")
        << "binance" << QString() << Http::response(200, recorded("binance-error.json"))
        << "binance failed (error -1121: Invalid symbol.)" << QStringList{"binance", "binance_ltc"}
        << 0;
    QTest::newRow("binance 429") << "binance" << QString()
                                 << Http::response(429, "{}", {{"Retry-After", "45"}})
                                 << "binance failed (HTTP 429), paused until 2026-12-18 09:30:45"
                                 << QStringList{"binance", "binance_ltc"} << 45;
    QTest::newRow("binance 418 banned")
        << "binance" << QString() << Http::response(418, "{}", {{"Retry-After", "120"}})
        << "binance failed (HTTP 418), paused until 2026-12-18 09:32:00"
        << QStringList{"binance", "binance_ltc"} << 120;
    QTest::newRow("binance 451 restricted location")
        << "binance" << QString() << Http::response(451, "{}", {{"Retry-After", "600"}})
        << "binance failed (HTTP 451), paused until 2026-12-18 09:40:00"
        << QStringList{"binance", "binance_ltc"} << 600;
    QTest::newRow("binance ltc without a volume: served without")
        << QString() << QString::fromLatin1(StandInExchanges::kBinancePath)
        << recorded("binance-ltc-missing-volume.json") << "binance ok" << QStringList{} << 0;
}

void TestLiveTickerFeed::addedSourceFailures()
{
    QFETCH(QString, source);
    QFETCH(QString, path);
    QFETCH(QByteArray, response);
    QFETCH(QString, logged);
    QFETCH(QStringList, missing);
    QFETCH(int, pause);

    if (!source.isEmpty()) {
        m_exchanges->fail(source, response);
    } else {
        m_exchanges->setBody(path, response);
    }
    const QString line = poll();
    QVERIFY2(line.contains(logged), qPrintable(line));
    for (const char *other : {"bitstamp", "okx", "htx", "gate", "kraken", "coinbase", "binance"}) {
        if (!logged.startsWith(other)) {
            QVERIFY2(line.contains(QString(other) + " ok"), qPrintable(line));
        }
    }
    QStringList served = kAllLive;
    for (const QString &key : missing) {
        served.removeAll(key);
    }
    QCOMPARE(TickerFixtures::keysOf(document()), served);
    QCOMPARE(TickerFixtures::tickerOf(document(), "okcoin").value("age").toInt(-1), 0);

    // A source that asked us to wait is not asked until then; the others are.
    const QString name = logged.section(' ', 0, 0);
    const int asked = m_exchanges->requests(name);
    m_now = kStart.addSecs(10);
    poll();
    QCOMPARE(m_exchanges->requests(name), pause > 10 ? asked : 2 * asked);
    QCOMPARE(m_exchanges->requests("okx"), 4);
}

void TestLiveTickerFeed::failureTimeline_data()
{
    QTest::addColumn<QByteArray>("response"); // empty: the source hangs
    QTest::addColumn<QString>("reason"); // a pattern of what the log says in "htx failed (...)"

    const QByteArray htxError = StandInExchanges::recorded("htx-error.json");
    QTest::newRow("HTTP 500") << LoopbackHttpServer::response(500, "oops") << "HTTP 500\\)";
    QTest::newRow("error in a 200")
        << LoopbackHttpServer::response(200, htxError) << "error invalid-parameter: invalid symbol";
    QTest::newRow("the exchange's words in a 400")
        << LoopbackHttpServer::response(400, htxError)
        << "HTTP 400: error invalid-parameter: invalid symbol";
    QTest::newRow("the exchange's words in a gzip 403")
        << LoopbackHttpServer::response(403, ZlibCodec::compress(htxError, ZlibCodec::Format::Gzip),
                                        {{"Content-Encoding", "gzip"}})
        << "HTTP 403: error invalid-parameter: invalid symbol";
    QTest::newRow("not JSON") << LoopbackHttpServer::response(
                                     200, StandInExchanges::recorded("not-json.html"))
                              << "reply is not JSON";
    // The client's own reason, never "HTTP 200".
    QTest::newRow("over the size cap")
        << LoopbackHttpServer::response(200, QByteArray(2 * 1024 * 1024, ' ')) << "1048576";
    QTest::newRow("a decompression bomb")
        << LoopbackHttpServer::response(
               200, ZlibCodec::compress(QByteArray(8 * 1024 * 1024, ' '), ZlibCodec::Format::Gzip),
               {{"Content-Encoding", "gzip"}})
        << "decompressed body is larger than 1048576";
    QTest::newRow("past the deadline") << QByteArray() << "timed out";
}

void TestLiveTickerFeed::failureTimeline()
{
    QFETCH(QByteArray, response);
    QFETCH(QString, reason);

    poll();
    const QJsonObject good = TickerFixtures::tickerOf(document(), "huobi");
    QVERIFY(!good.isEmpty());

    if (response.isEmpty()) {
        m_exchanges->hang("htx");
    } else {
        m_exchanges->fail("htx", response);
    }
    QElapsedTimer others;
    for (const int at : {10, 60, 120}) {
        m_now = kStart.addSecs(at);
        others.start();
        const QString line = poll();
        QVERIFY2(QRegularExpression("htx failed \\([^;]*" + reason).match(line).hasMatch(),
                 qPrintable(line));
        QVERIFY2(!line.contains("HTTP 200"), qPrintable(line));
        QCOMPARE(document().value("sources").toObject().value("failing").toInt(), 1);
        QVERIFY2(line.contains("bitstamp ok, okx ok") && line.contains("gate ok"),
                 qPrintable(line));
        QVERIFY2(line.endsWith("12 of 12 markets served, 1 with earlier values"), qPrintable(line));
        const QJsonObject kept = TickerFixtures::tickerOf(document(), "huobi");
        QCOMPARE(kept.value("age").toInt(), at);
        QCOMPARE(kept.value("last"), good.value("last"));
        QCOMPARE(kept.value("prev_last"), good.value("prev_last"));
        QCOMPARE(TickerFixtures::tickerOf(document(), "okcoin").value("age").toInt(-1), 0);
        QCOMPARE(document().value("time").toString(),
                 kStart.addSecs(at).toString("yyyy-MM-dd HH:mm:ss"));
    }

    // Past --stale-after: gone, and only it.
    m_now = kStart.addSecs(121);
    QString line = poll();
    QVERIFY2(line.endsWith("11 of 12 markets served, 1 left out as older than 120 s"),
             qPrintable(line));
    QStringList withoutHtx = kAllLive;
    withoutHtx.removeAll("huobi");
    QCOMPARE(TickerFixtures::keysOf(document()), withoutHtx);

    // Back as soon as it answers.
    m_exchanges->recover("htx");
    m_now = kStart.addSecs(130);
    line = poll();
    QVERIFY2(line.contains("htx ok"), qPrintable(line));
    QCOMPARE(TickerFixtures::keysOf(document()), kAllLive);
    QCOMPARE(document().value("sources").toObject().value("failing").toInt(), 0);
    QCOMPARE(TickerFixtures::tickerOf(document(), "huobi").value("age").toInt(-1), 0);
}

void TestLiveTickerFeed::pauses_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("retryAfter");
    QTest::addColumn<int>("pause"); // seconds without a request; 0: asked again at the next poll

    QTest::newRow("429, Retry-After seconds") << 429 << QByteArray("45") << 45;
    QTest::newRow("429, Retry-After date")
        << 429 << kStart.addSecs(90).toUTC().toString(Qt::RFC2822Date).toLatin1() << 90;
    QTest::newRow("418 without Retry-After") << 418 << QByteArray() << 60;
    QTest::newRow("451 geo-block") << 451 << QByteArray("600") << 600;
    QTest::newRow("500 is no reason to wait") << 500 << QByteArray("600") << 0;
    QTest::newRow("503 neither") << 503 << QByteArray() << 0;
}

void TestLiveTickerFeed::pauses()
{
    QFETCH(int, status);
    QFETCH(QByteArray, retryAfter);
    QFETCH(int, pause);

    LoopbackHttpServer::Headers headers;
    if (!retryAfter.isEmpty()) {
        headers.append({"Retry-After", retryAfter});
    }
    m_exchanges->fail("okx", LoopbackHttpServer::response(status, "{}", headers));
    poll();
    QCOMPARE(m_exchanges->requests("okx"), 2);

    m_now = kStart.addSecs(10);
    const QString line = poll();
    QCOMPARE(m_exchanges->requests("okx"), pause == 0 ? 4 : 2);
    QCOMPARE(m_exchanges->requests("gate"), 4);
    if (pause > 0) {
        QVERIFY2(line.contains("okx paused until " +
                               kStart.addSecs(pause).toString("yyyy-MM-dd HH:mm:ss")),
                 qPrintable(line));
        m_now = kStart.addSecs(pause - 1);
        poll();
        QCOMPARE(m_exchanges->requests("okx"), 2);
        m_exchanges->recover("okx");
        m_now = kStart.addSecs(pause);
        QVERIFY(poll().contains("okx ok"));
        QCOMPARE(m_exchanges->requests("okx"), 4);
    }
}

void TestLiveTickerFeed::pauseFor_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("retryAfter");
    QTest::addColumn<int>("strike");
    QTest::addColumn<int>("seconds"); // -1: no pause

    QTest::newRow("seconds") << 429 << QByteArray(" 120 ") << 1 << 120;
    QTest::newRow("HTTP date") << 429 << QByteArray("Fri, 18 Dec 2026 09:35:00 GMT") << 1 << 300;
    QTest::newRow("date gone by") << 429 << QByteArray("Fri, 18 Dec 2026 09:00:00 GMT") << 1 << 0;
    QTest::newRow("unreadable") << 429 << QByteArray("soon") << 1 << 60;
    QTest::newRow("third strike") << 418 << QByteArray() << 3 << 240;
    QTest::newRow("no more than a day") << 451 << QByteArray("9999999") << 1 << 86400;
    QTest::newRow("doubling stops at a day") << 418 << QByteArray() << 30 << 86400;
    QTest::newRow("404") << 404 << QByteArray("60") << 1 << -1;
    QTest::newRow("no reply") << 0 << QByteArray() << 1 << -1;
}

void TestLiveTickerFeed::pauseFor()
{
    QFETCH(int, status);
    QFETCH(QByteArray, retryAfter);
    QFETCH(int, strike);
    QFETCH(int, seconds);
    const QDateTime now = QDateTime(QDate(2026, 12, 18), QTime(9, 30), QTimeZone::utc());
    const auto pause = SourcePoller::pauseFor(status, retryAfter, now, strike);
    QCOMPARE(pause ? int(pause->count()) : -1, seconds);
}

void TestLiveTickerFeed::rate()
{
    // No rate, no yuan: dollars alone, the yuan absent rather than priced wrong.
    m_exchanges->fail("rates", LoopbackHttpServer::response(500, ""));
    QString line = poll();
    QVERIFY2(line.contains("rates failed (HTTP 500)"), qPrintable(line));
    QVERIFY2(line.endsWith("no USD/CNY rate yet, dollars only: 12 of 12 markets served"),
             qPrintable(line));
    QCOMPARE(TickerFixtures::keysOf(document()), kAllLive);
    const QJsonObject last =
        TickerFixtures::tickerOf(document(), "bitstamp").value("last").toObject();
    QCOMPARE(last.value("usd").toDouble(), 87412.0);
    QVERIFY(last.value("cny").isNull());
    QVERIFY(document().value("usd_cny").isNull());
    QVERIFY(document().value("rate").isNull());
    const auto snapshot = TickerClient::decodeTickerDocument(m_feed->current().json);
    QVERIFY(snapshot);
    QVERIFY(snapshot->records.value("okcoin").lastPrice().cny().isAbsent());

    // Asked again at the next poll, then left alone for hours.
    m_exchanges->recover("rates");
    m_now = kStart.addSecs(10);
    QVERIFY(poll().contains("rates ok"));
    QCOMPARE(TickerFixtures::keysOf(document()), kAllLive);
    QCOMPARE(m_exchanges->requests("rates"), 2);
    m_now = kStart.addSecs(3 * 3600);
    QVERIFY(!poll().contains("rates"));
    QCOMPARE(m_exchanges->requests("rates"), 2);

    m_exchanges->setBody("/v1/latest?base=USD&symbols=CNY",
                         R"({"base":"USD","date":"2026-12-18","rates":{"CNY":7.1}})");
    m_now = kStart.addSecs(6 * 3600 + 10);
    QVERIFY(poll().contains("rates ok (1 USD = 7.1 CNY on 2026-12-18)"));
    QCOMPARE(TickerFixtures::tickerOf(document(), "bitstamp")
                 .value("last")
                 .toObject()
                 .value("cny")
                 .toDouble(),
             cents(87412 * 7.1));
    QCOMPARE(document().value("usd_cny_date").toString(), "2026-12-18");

    // A failed fetch again keeps the rate, which grows older; it is asked again next poll.
    m_exchanges->fail("rates", LoopbackHttpServer::response(503, ""));
    m_now = kStart.addSecs(12 * 3600 + 20);
    line = poll();
    QVERIFY2(line.contains("rates failed (HTTP 503)"), qPrintable(line));
    QCOMPARE(document().value("rate").toObject().value("usd_cny").toDouble(), 7.1);
    QCOMPARE(document().value("rate").toObject().value("age").toInteger(),
             QDateTime(QDate(2026, 12, 18), QTime(0, 0), QTimeZone::utc()).secsTo(m_now));
    m_now = m_now.addSecs(10);
    QVERIFY(poll().contains("rates failed"));
    QCOMPARE(m_exchanges->requests("rates"), 5);
}

void TestLiveTickerFeed::rateAge_data()
{
    QTest::addColumn<QString>("date");  // of the rate; empty: none sent
    QTest::addColumn<int>("daysLater"); // the poll, after kStart
    QTest::addColumn<bool>("stale");

    QTest::newRow("yesterday's") << "2026-12-17" << 0 << false;
    QTest::newRow("over a long weekend") << "2026-12-12" << 0 << false;
    QTest::newRow("eight days old") << "2026-12-10" << 0 << true;
    QTest::newRow("fetched a week ago and never since") << "2026-12-17" << 8 << true;
    QTest::newRow("no date: as old as the fetch") << "" << 0 << false;
}

void TestLiveTickerFeed::rateAge()
{
    QFETCH(QString, date);
    QFETCH(int, daysLater);
    QFETCH(bool, stale);

    QJsonObject rate{{"base", "USD"}, {"rates", QJsonObject{{"CNY", 7.12}}}};
    if (!date.isEmpty()) {
        rate.insert("date", date);
    }
    m_exchanges->setBody("/v1/latest?base=USD&symbols=CNY", QJsonDocument(rate).toJson());
    poll();
    // The rate service stops answering; the rate we have is kept.
    m_exchanges->fail("rates", LoopbackHttpServer::response(500, ""));
    m_now = kStart.addDays(daysLater);
    const QString line = poll();

    const QJsonObject served = document().value("rate").toObject();
    QCOMPARE(served.value("usd_cny").toDouble(), 7.12);
    const QDateTime of = date.isEmpty() ? kStart
                                        : QDateTime(QDate::fromString(date, Qt::ISODate),
                                                    QTime(0, 0), QTimeZone::utc());
    QCOMPARE(served.value("age").toInteger(), of.secsTo(m_now));
    QCOMPARE(served.value("date"), date.isEmpty() ? QJsonValue() : QJsonValue(date));
    QCOMPARE(served.value("stale").toBool(), stale);
    QCOMPARE(line.contains("yuan stale"), stale);
    // The yuan prices are there all the same, marked by the rate's staleness.
    QCOMPARE(TickerFixtures::tickerOf(document(), "bitstamp")
                 .value("last")
                 .toObject()
                 .value("cny")
                 .toDouble(),
             cents(87412 * 7.12));
}

void TestLiveTickerFeed::fixedRate()
{
    m_feed = makeFeed(6.5);
    const QString line = poll();
    QVERIFY2(!line.contains("rates"), qPrintable(line));
    QCOMPARE(m_exchanges->requests("rates"), 0);
    QCOMPARE(document().value("usd_cny").toDouble(), 6.5);
    QVERIFY(document().value("usd_cny_date").isNull());
    QCOMPARE(document().value("rate").toObject(), QJsonObject({{"usd_cny", 6.5},
                                                               {"date", QJsonValue()},
                                                               {"age", QJsonValue()},
                                                               {"stale", false},
                                                               {"fixed", true}}));
    QCOMPARE(TickerFixtures::tickerOf(document(), "okcoin")
                 .value("bid")
                 .toObject()
                 .value("cny")
                 .toDouble(),
             cents(87398.1 * 6.5));
}

void TestLiveTickerFeed::exchangeTimeSetsAge()
{
    // Bitstamp's values stop moving at 09:30 though it still answers.
    m_exchanges->freezeTime("bitstamp", kStart);
    poll();
    QCOMPARE(TickerFixtures::tickerOf(document(), "bitstamp").value("age").toInt(-1), 0);
    m_now = kStart.addSecs(60);
    QString line = poll();
    QVERIFY2(line.contains("bitstamp ok"), qPrintable(line));
    QCOMPARE(TickerFixtures::tickerOf(document(), "bitstamp").value("age").toInt(-1), 60);
    QCOMPARE(TickerFixtures::tickerOf(document(), "okcoin").value("age").toInt(-1), 0);
    // Gate's tickers carry no time: as old as the poll.
    QCOMPARE(TickerFixtures::tickerOf(document(), "bter").value("age").toInt(-1), 0);

    // Frozen past --stale-after: gone like a failing source's.
    m_now = kStart.addSecs(121);
    line = poll();
    QVERIFY2(line.endsWith("11 of 12 markets served, 1 left out as older than 120 s"),
             qPrintable(line));
    QVERIFY(TickerFixtures::tickerOf(document(), "bitstamp").isEmpty());

    // An exchange clock ahead of ours makes nothing younger than the poll.
    m_exchanges->freezeTime("bitstamp", kStart.addSecs(3600));
    poll();
    QCOMPARE(TickerFixtures::tickerOf(document(), "bitstamp").value("age").toInt(-1), 0);
}

void TestLiveTickerFeed::sourceBaseUrl_data()
{
    QTest::addColumn<QString>("standIn");
    QTest::addColumn<QString>("base");

    QTest::newRow("none") << ""
                          << "https://www.okx.com/";
    QTest::newRow("loopback") << "http://127.0.0.1:8080"
                              << "http://127.0.0.1:8080/";
    QTest::newRow("mirror") << "https://okx.mirror.example/"
                            << "https://okx.mirror.example/";
}

void TestLiveTickerFeed::sourceBaseUrl()
{
    QFETCH(QString, standIn);
    QFETCH(QString, base);
    QCOMPARE(LiveTickerFeed::sourceBaseUrl(QUrl("https://www.okx.com/"), QUrl(standIn)).toString(),
             base);
}

QTEST_GUILESS_MAIN(TestLiveTickerFeed)
#include "TestLiveTickerFeed.moc"
