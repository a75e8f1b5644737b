#include "live/FrankfurterRateSource.h"
#include "live/LiveSource.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTest>
#include <cmath>

namespace {

QByteArray reply(const QString &name)
{
    QFile file(TestSupport::dataPath(QStringLiteral("live/") + name));
    if (!file.open(QIODevice::ReadOnly)) {
        qFatal("missing recorded reply %s", qPrintable(name));
    }
    return file.readAll();
}

const LiveSource *sourceNamed(const std::vector<std::unique_ptr<LiveSource>> &all,
                              const QString &name)
{
    for (const auto &source : all) {
        if (source->name() == name) {
            return source.get();
        }
    }
    return nullptr;
}

} // namespace

class TestLiveSources : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void catalogue();
    void paths_data();
    void paths();
    void decode_data();
    void decode();
    void timestamps_data();
    void timestamps();
    void errorText_data();
    void errorText();
    void rate_data();
    void rate();
    void printable();
};

void TestLiveSources::catalogue()
{
    QStringList keys;
    QStringList hosts;
    for (const auto &source : LiveSource::all()) {
        QCOMPARE(source->defaultBaseUrl().scheme(), QStringLiteral("https"));
        hosts.append(source->defaultBaseUrl().host());
        for (const auto &market : source->markets()) {
            keys.append(market.key);
        }
    }
    QCOMPARE(keys,
             QStringList({"bitstamp", "okcoin", "okcoin_ltc", "huobi", "bter", "bter_ltc", "kraken",
                          "kraken_ltc", "coinbase", "coinbase_ltc", "binance", "binance_ltc"}));
    QCOMPARE(hosts, QStringList({"www.bitstamp.net", "www.okx.com", "api.huobi.pro",
                                 "api.gateio.ws", "api.kraken.com", "api.exchange.coinbase.com",
                                 "data-api.binance.vision"}));
    QCOMPARE(FrankfurterRateSource::defaultBaseUrl().toString(),
             QStringLiteral("https://api.frankfurter.dev/"));
}

// What each market is read from: one request for both pairs where the API
// takes several (Kraken, Binance), two per product where it needs them (Coinbase).
void TestLiveSources::paths_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("paths");

    QTest::newRow("kraken") << "kraken" << QStringList{"0/public/Ticker?pair=XBTUSD,LTCUSD"};
    QTest::newRow("kraken ltc") << "kraken_ltc"
                                << QStringList{"0/public/Ticker?pair=XBTUSD,LTCUSD"};
    QTest::newRow("coinbase") << "coinbase"
                              << QStringList{"products/BTC-USD/ticker", "products/BTC-USD/stats"};
    QTest::newRow("coinbase ltc") << "coinbase_ltc"
                                  << QStringList{"products/LTC-USD/ticker",
                                                 "products/LTC-USD/stats"};
    const QString binance = "api/v3/ticker/24hr?symbols=%5B%22BTCUSDT%22,%22LTCUSDT%22%5D";
    QTest::newRow("binance") << "binance" << QStringList{binance};
    QTest::newRow("binance ltc") << "binance_ltc" << QStringList{binance};
    QTest::newRow("okx, one per pair")
        << "okcoin_ltc" << QStringList{"api/v5/market/ticker?instId=LTC-USDT"};
}

void TestLiveSources::paths()
{
    QFETCH(QString, key);
    QFETCH(QStringList, paths);
    for (const auto &source : LiveSource::all()) {
        for (const auto &market : source->markets()) {
            if (market.key == key) {
                QCOMPARE(source->paths(market), paths);
                return;
            }
        }
    }
    QFAIL("no such market");
}

void TestLiveSources::decode_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("file");         // several: one per path, joined by "+"
    QTest::addColumn<QString>("error");        // empty: a quote
    QTest::addColumn<QList<double>>("values"); // last, bid, ask, high, low, volume, open (-1: none)

    QTest::newRow("bitstamp") << "bitstamp"
                              << "bitstamp"
                              << "bitstamp-ticker.json"
                              << "" << QList<double>{87412, 87405,         87416, 88250,
                                                     85742, 1284.61253914, 86240};
    QTest::newRow("bitstamp numbers")
        << "bitstamp"
        << "bitstamp"
        << "bitstamp-numbers.json"
        << "" << QList<double>{87412.5, 87405, 87416, 88250, 85742, 1284.61253914, -1};
    QTest::newRow("bitstamp error") << "bitstamp"
                                    << "bitstamp"
                                    << "bitstamp-error.json"
                                    << "error API0005: Invalid currency pair." << QList<double>{};
    QTest::newRow("bitstamp no bid: served without")
        << "bitstamp"
        << "bitstamp"
        << "bitstamp-missing-bid.json"
        << "" << QList<double>{87412, -1, 87416, 88250, 85742, 1284.61253914, -1};
    QTest::newRow("bitstamp list") << "bitstamp"
                                   << "bitstamp"
                                   << "gate-btc.json"
                                   << "reply is not a JSON object" << QList<double>{};
    QTest::newRow("bitstamp html") << "bitstamp"
                                   << "bitstamp"
                                   << "not-json.html"
                                   << "reply is not JSON" << QList<double>{};

    QTest::newRow("okx btc") << "okx"
                             << "okcoin"
                             << "okx-ticker-btc.json"
                             << "" << QList<double>{87398.1, 87398.1,   87398.2, 88271.9,
                                                    85712,   7041.3389, 86201.4};
    QTest::newRow("okx ltc") << "okx"
                             << "okcoin_ltc"
                             << "okx-ticker-ltc.json"
                             << ""
                             << QList<double>{78.41, 78.41, 78.42, 79.3, 76.52, 240112.871, 77.09};
    QTest::newRow("okx numbers") << "okx"
                                 << "okcoin"
                                 << "okx-numbers.json"
                                 << "" << QList<double>{87398.1, 87398.1,   87398.2, 88271.9,
                                                        85712,   7041.3389, 86201.4};
    QTest::newRow("okx all pairs")
        << "okx"
        << "okcoin_ltc"
        << "okx-tickers-all.json"
        << "" << QList<double>{78.41, 78.41, 78.42, 79.3, 76.52, 240112.871, 77.09};
    QTest::newRow("okx error in a 200")
        << "okx"
        << "okcoin"
        << "okx-error.json"
        << "error 51001: Instrument ID does not exist" << QList<double>{};
    QTest::newRow("okx empty list") << "okx"
                                    << "okcoin"
                                    << "okx-empty.json"
                                    << "no ticker for BTC-USDT in the reply" << QList<double>{};
    QTest::newRow("okx other pair") << "okx"
                                    << "okcoin_ltc"
                                    << "okx-ticker-btc.json"
                                    << "no ticker for LTC-USDT in the reply" << QList<double>{};
    QTest::newRow("okx no high: served without")
        << "okx"
        << "okcoin"
        << "okx-missing-high.json"
        << "" << QList<double>{87398.1, 87398.1, 87398.2, -1, 85712, 7041.3389, 86201.4};

    QTest::newRow("htx") << "htx"
                         << "huobi"
                         << "htx-merged.json"
                         << "" << QList<double>{87391.05, 87391.04,        87391.05, 88260.45,
                                                85700,    3312.0472018354, 86188.12};
    QTest::newRow("htx strings") << "htx"
                                 << "huobi"
                                 << "htx-strings.json"
                                 << ""
                                 << QList<double>{87391.05, 87391.04,        87391.05, 88260.45,
                                                  85700,    3312.0472018354, 86188.12};
    QTest::newRow("htx error in a 200")
        << "htx"
        << "huobi"
        << "htx-error.json"
        << "error invalid-parameter: invalid symbol" << QList<double>{};
    QTest::newRow("htx empty bid side: served without")
        << "htx"
        << "huobi"
        << "htx-empty-bid.json"
        << "" << QList<double>{87391.05, -1, 87391.05, 88260.45, 85700, 3312.0472018354, 86188.12};
    QTest::newRow("htx no tick") << "htx"
                                 << "huobi"
                                 << "htx-no-tick.json"
                                 << "no \"tick\" in the reply" << QList<double>{};

    QTest::newRow("gate btc") << "gate"
                              << "bter"
                              << "gate-btc.json"
                              << "" << QList<double>{87402.3, 87402.3,     87402.4, 88255.1,
                                                     85731.2, 4821.332918, -1};
    QTest::newRow("gate ltc") << "gate"
                              << "bter_ltc"
                              << "gate-ltc.json"
                              << ""
                              << QList<double>{78.43, 78.42, 78.44, 79.31, 76.5, 98822.1123, -1};
    QTest::newRow("gate numbers") << "gate"
                                  << "bter"
                                  << "gate-numbers.json"
                                  << "" << QList<double>{87402.3, 87402.3,     87402.4, 88255.1,
                                                         85731.2, 4821.332918, -1};
    QTest::newRow("gate error object") << "gate"
                                       << "bter"
                                       << "gate-error.json"
                                       << "error INVALID_CURRENCY_PAIR: Invalid currency pair "
                                          "BTC_USDX"
                                       << QList<double>{};
    QTest::newRow("gate empty list") << "gate"
                                     << "bter"
                                     << "gate-empty.json"
                                     << "no ticker for BTC_USDT in the reply" << QList<double>{};
    QTest::newRow("gate not a number") << "gate"
                                       << "bter"
                                       << "gate-bad-number.json"
                                       << "\"highest_bid\" is not a price" << QList<double>{};
    QTest::newRow("gate absurd number")
        << "gate"
        << "bter"
        << "gate-absurd.json"
        << "last 1e+300 is more than 1000000000, no real value" << QList<double>{};

    // Kraken: h, l and v are [today, last 24 hours]; "o" is today's open at
    // midnight UTC, not the price 24 hours ago, so no open.
    QTest::newRow("kraken btc") << "kraken"
                                << "kraken"
                                << "kraken-ticker.json"
                                << "" << QList<double>{30303.2, 30300.0,       30300.1, 31631.0,
                                                       29868.3, 4412.73601799, -1};
    QTest::newRow("kraken ltc, same reply")
        << "kraken"
        << "kraken_ltc"
        << "kraken-ticker.json"
        << "" << QList<double>{82.57, 82.55, 82.58, 83.4, 79.93, 31877.91234567, -1};
    QTest::newRow("kraken numbers")
        << "kraken"
        << "kraken"
        << "kraken-numbers.json"
        << "" << QList<double>{30303.2, 30300.0, 30300.1, 31631.0, 29868.3, 4412.73601799, -1};
    QTest::newRow("kraken filed under the pair asked for")
        << "kraken"
        << "kraken"
        << "kraken-altname.json"
        << "" << QList<double>{30303.2, 30300.0, 30300.1, 31631.0, 29868.3, 4412.73601799, -1};
    QTest::newRow("kraken warning beside a result")
        << "kraken"
        << "kraken"
        << "kraken-warning.json"
        << "" << QList<double>{30303.2, 30300.0, 30300.1, 31631.0, 29868.3, 4412.73601799, -1};
    QTest::newRow("kraken error in a 200") << "kraken"
                                           << "kraken"
                                           << "kraken-error.json"
                                           << "error EQuery:Unknown asset pair" << QList<double>{};
    QTest::newRow("kraken pair missing") << "kraken"
                                         << "kraken_ltc"
                                         << "kraken-warning.json"
                                         << "no ticker for LTCUSD in the reply" << QList<double>{};
    QTest::newRow("kraken no bid: served without")
        << "kraken"
        << "kraken_ltc"
        << "kraken-ltc-missing-bid.json"
        << "" << QList<double>{82.57, -1, 82.58, 83.4, 79.93, 31877.91234567, -1};
    QTest::newRow("kraken other pair unharmed")
        << "kraken"
        << "kraken"
        << "kraken-ltc-missing-bid.json"
        << "" << QList<double>{30303.2, 30300.0, 30300.1, 31631.0, 29868.3, 4412.73601799, -1};
    QTest::newRow("kraken list") << "kraken"
                                 << "kraken"
                                 << "binance-24hr.json"
                                 << "reply is not a JSON object" << QList<double>{};
    QTest::newRow("kraken html") << "kraken"
                                 << "kraken"
                                 << "not-json.html"
                                 << "reply is not JSON" << QList<double>{};

    // Coinbase: last, bid, ask and volume from the ticker; high, low and the
    // 24-hour open from the stats.
    QTest::newRow("coinbase btc") << "coinbase"
                                  << "coinbase"
                                  << "coinbase-ticker-btc.json+coinbase-stats-btc.json"
                                  << "" << QList<double>{6813.19, 6813.18,       6813.19, 7292.11,
                                                         6650.00, 5957.11914015, 6745.61};
    // The two documented examples together are of different years: refused.
    QTest::newRow("coinbase examples together")
        << "coinbase"
        << "coinbase"
        << "coinbase-ticker-example.json+coinbase-stats-btc.json"
        << "last 333.99 is more than 10% below the low 6650" << QList<double>{};
    QTest::newRow("coinbase ltc") << "coinbase"
                                  << "coinbase_ltc"
                                  << "coinbase-ticker-ltc.json+coinbase-stats-ltc.json"
                                  << "" << QList<double>{82.61, 82.60,        82.62, 83.45,
                                                         80.02, 101872.33118, 81.12};
    QTest::newRow("coinbase numbers")
        << "coinbase"
        << "coinbase"
        << "coinbase-ticker-numbers.json+coinbase-stats-btc.json"
        << "" << QList<double>{6813.19, 6813.18, 6813.19, 7292.11, 6650.00, 5957.11914015, 6745.61};
    QTest::newRow("coinbase error") << "coinbase"
                                    << "coinbase"
                                    << "coinbase-error.json+coinbase-stats-btc.json"
                                    << "error: NotFound" << QList<double>{};
    QTest::newRow("coinbase stats error") << "coinbase"
                                          << "coinbase"
                                          << "coinbase-ticker-btc.json+coinbase-error.json"
                                          << "error: NotFound" << QList<double>{};
    QTest::newRow("coinbase no low: served without")
        << "coinbase"
        << "coinbase"
        << "coinbase-ticker-btc.json+coinbase-stats-no-low.json"
        << "" << QList<double>{6813.19, 6813.18, 6813.19, 7292.11, -1, 5957.11914015, 6745.61};
    QTest::newRow("coinbase stats missing") << "coinbase"
                                            << "coinbase"
                                            << "coinbase-ticker-btc.json"
                                            << "reply is not JSON" << QList<double>{};
    QTest::newRow("coinbase list") << "coinbase"
                                   << "coinbase"
                                   << "binance-24hr.json+coinbase-stats-btc.json"
                                   << "reply is not a JSON object" << QList<double>{};

    // Binance: both pairs in one list; USDT priced as dollars.
    QTest::newRow("binance btc") << "binance"
                                 << "binance"
                                 << "binance-24hr.json"
                                 << "" << QList<double>{87405.12, 87405.11, 87405.12, 88262,
                                                        85720.01, 8913.3,   86210.5};
    // The documented example: a Bitcoin at $4 with a low of $0.10.
    QTest::newRow("binance example") << "binance"
                                     << "binance"
                                     << "binance-example.json"
                                     << "low 0.1 would show as $0" << QList<double>{};
    QTest::newRow("binance ltc, same reply")
        << "binance"
        << "binance_ltc"
        << "binance-24hr.json"
        << "" << QList<double>{82.62, 82.61, 82.62, 83.5, 80.05, 412230.112, 81.23};
    QTest::newRow("binance numbers")
        << "binance"
        << "binance"
        << "binance-numbers.json"
        << "" << QList<double>{87405.12, 87405.11, 87405.12, 88262, 85720.01, 8913.3, 86210.5};
    QTest::newRow("binance error object") << "binance"
                                          << "binance"
                                          << "binance-error.json"
                                          << "error -1121: Invalid symbol." << QList<double>{};
    QTest::newRow("binance pair missing")
        << "binance"
        << "binance_ltc"
        << "binance-numbers.json"
        << "no ticker for LTCUSDT in the reply" << QList<double>{};
    QTest::newRow("binance no volume: served without")
        << "binance"
        << "binance_ltc"
        << "binance-ltc-missing-volume.json"
        << "" << QList<double>{82.62, 82.61, 82.62, 83.5, 80.05, -1, 81.23};
    QTest::newRow("binance other pair unharmed")
        << "binance"
        << "binance"
        << "binance-ltc-missing-volume.json"
        << "" << QList<double>{87405.12, 87405.11, 87405.12, 88262, 85720.01, 8913.3, 86210.5};
}

void TestLiveSources::decode()
{
    QFETCH(QString, source);
    QFETCH(QString, key);
    QFETCH(QString, file);
    QFETCH(QString, error);
    QFETCH(QList<double>, values);

    const auto all = LiveSource::all();
    const LiveSource *adapter = sourceNamed(all, source);
    QVERIFY(adapter);
    LiveSource::Market market;
    for (const auto &candidate : adapter->markets()) {
        if (candidate.key == key) {
            market = candidate;
        }
    }
    QCOMPARE(market.key, key);

    QList<QByteArray> bodies;
    for (const QString &name : file.split(u'+')) {
        bodies.append(reply(name));
    }
    const LiveSource::Outcome outcome = adapter->decode(market, bodies);
    if (!error.isEmpty()) {
        QVERIFY(!outcome.quote);
        QVERIFY2(outcome.error.startsWith(error), qPrintable(outcome.error));
        return;
    }
    QVERIFY2(outcome.quote, qPrintable(outcome.error));
    const LiveQuote &q = *outcome.quote;
    QCOMPARE(QList<double>({q.last, q.bid.value_or(-1), q.ask.value_or(-1), q.high.value_or(-1),
                            q.low.value_or(-1), q.volume.value_or(-1), q.open.value_or(-1)}),
             values);
}

// The exchange's own time of its values, where a reply carries one.
void TestLiveSources::timestamps_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("file");  // several: one per path, joined by "+"
    QTest::addColumn<qint64>("timeMs"); // -1: none

    QTest::newRow("bitstamp: timestamp, seconds")
        << "bitstamp"
        << "bitstamp"
        << "bitstamp-ticker.json" << qint64(1766079600000);
    QTest::newRow("bitstamp: as a number") << "bitstamp"
                                           << "bitstamp"
                                           << "bitstamp-numbers.json" << qint64(1766079600000);
    QTest::newRow("okx: ts, milliseconds") << "okx"
                                           << "okcoin_ltc"
                                           << "okx-ticker-ltc.json" << qint64(1766079600456);
    QTest::newRow("okx: none") << "okx"
                               << "okcoin"
                               << "okx-numbers.json" << qint64(-1);
    QTest::newRow("htx: the reply's ts") << "htx"
                                         << "huobi"
                                         << "htx-merged.json" << qint64(1766079600312);
    QTest::newRow("gate: none") << "gate"
                                << "bter"
                                << "gate-btc.json" << qint64(-1);
    QTest::newRow("kraken: none") << "kraken"
                                  << "kraken"
                                  << "kraken-ticker.json" << qint64(-1);
    // The ticker's "time" is its last trade's: a quiet market is not frozen.
    QTest::newRow("coinbase: no time of the reply")
        << "coinbase"
        << "coinbase"
        << "coinbase-ticker-btc.json+coinbase-stats-btc.json" << qint64(-1);
    QTest::newRow("binance: the window's closeTime")
        << "binance"
        << "binance_ltc"
        << "binance-24hr.json" << qint64(1766086400000);
}

void TestLiveSources::timestamps()
{
    QFETCH(QString, source);
    QFETCH(QString, key);
    QFETCH(QString, file);
    QFETCH(qint64, timeMs);

    const auto all = LiveSource::all();
    const LiveSource *adapter = sourceNamed(all, source);
    QVERIFY(adapter);
    for (const auto &market : adapter->markets()) {
        if (market.key != key) {
            continue;
        }
        QList<QByteArray> bodies;
        for (const QString &name : file.split(u'+')) {
            bodies.append(reply(name));
        }
        const LiveSource::Outcome outcome = adapter->decode(market, bodies);
        QVERIFY2(outcome.quote, qPrintable(outcome.error));
        QCOMPARE(outcome.quote->timeMs.value_or(-1), timeMs);
        return;
    }
    QFAIL("no such market");
}

void TestLiveSources::errorText_data()
{
    QTest::addColumn<QString>("source"); // "rates": the rate service
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("text"); // the exchange's own words; empty: no error reply

    QTest::newRow("bitstamp") << "bitstamp"
                              << "bitstamp-error.json"
                              << "error API0005: Invalid currency pair.";
    QTest::newRow("okx") << "okx"
                         << "okx-error.json"
                         << "error 51001: Instrument ID does not exist";
    QTest::newRow("htx") << "htx"
                         << "htx-error.json"
                         << "error invalid-parameter: invalid symbol";
    QTest::newRow("gate") << "gate"
                          << "gate-error.json"
                          << "error INVALID_CURRENCY_PAIR: Invalid currency pair BTC_USDX";
    QTest::newRow("kraken") << "kraken"
                            << "kraken-error.json"
                            << "error EQuery:Unknown asset pair";
    QTest::newRow("coinbase") << "coinbase"
                              << "coinbase-error.json"
                              << "error: NotFound";
    QTest::newRow("binance") << "binance"
                             << "binance-error.json"
                             << "error -1121: Invalid symbol.";
    QTest::newRow("rates") << "rates"
                           << "rates-error.json"
                           << "error: not found";
    QTest::newRow("okx ticker is no error") << "okx"
                                            << "okx-ticker-btc.json"
                                            << "";
    QTest::newRow("kraken warning is no error") << "kraken"
                                                << "kraken-warning.json"
                                                << "";
    QTest::newRow("gate list is no error") << "gate"
                                           << "gate-btc.json"
                                           << "";
    QTest::newRow("html error page") << "bitstamp"
                                     << "not-json.html"
                                     << "";
}

void TestLiveSources::errorText()
{
    QFETCH(QString, source);
    QFETCH(QString, file);
    QFETCH(QString, text);
    if (source == "rates") {
        QCOMPARE(FrankfurterRateSource::errorText(reply(file)), text);
        return;
    }
    const auto all = LiveSource::all();
    const LiveSource *adapter = sourceNamed(all, source);
    QVERIFY(adapter);
    QCOMPARE(adapter->errorText(reply(file)), text);
}

void TestLiveSources::rate_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<double>("rate");
    QTest::addColumn<QString>("text"); // the date, or the error

    QTest::newRow("latest") << "rates-latest.json" << 7.0412 << "2026-12-17";
    QTest::newRow("error") << "rates-error.json" << 0.0 << "error: not found";
    QTest::newRow("no CNY") << "rates-no-cny.json" << 0.0 << "no CNY rate in the reply";
    QTest::newRow("html") << "not-json.html" << 0.0 << "reply is not a JSON object";
    QTest::newRow("a ticker") << "okx-ticker-btc.json" << 0.0 << "no \"rates\" in the reply";
    QTest::newRow("no rate of these currencies")
        << "rates-absurd.json" << 0.0 << "7041200 is no USD/CNY rate (1 to 100)";
}

void TestLiveSources::rate()
{
    QFETCH(QString, file);
    QFETCH(double, rate);
    QFETCH(QString, text);
    const FrankfurterRateSource::Outcome outcome = FrankfurterRateSource::decode(reply(file));
    QCOMPARE(outcome.rate ? outcome.rate->usdToCny : 0.0, rate);
    QCOMPARE(outcome.rate ? outcome.rate->date : outcome.error, text);
}

void TestLiveSources::printable()
{
    // Upstream text goes into our log: no line breaks or escapes from outside.
    QCOMPARE(LiveSource::printable(QStringLiteral("bad\n2026 poll: all ok\x1b[2J")),
             QStringLiteral("bad 2026 poll: all ok [2J"));
    QCOMPARE(LiveSource::printable(QString(500, u'x')).size(), 123);
}

QTEST_GUILESS_MAIN(TestLiveSources)
#include "TestLiveSources.moc"
