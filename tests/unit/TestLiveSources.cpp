#include "support/TestSupport.h"
#include "tickerd/live/FrankfurterRateSource.h"
#include "tickerd/live/LiveSource.h"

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
    void decode_data();
    void decode();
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
    QCOMPARE(keys, QStringList({"bitstamp", "okcoin", "okcoin_ltc", "huobi", "bter", "bter_ltc"}));
    QCOMPARE(hosts,
             QStringList({"www.bitstamp.net", "www.okx.com", "api.huobi.pro", "api.gateio.ws"}));
    QCOMPARE(FrankfurterRateSource::defaultBaseUrl().toString(),
             QStringLiteral("https://api.frankfurter.dev/"));
}

void TestLiveSources::decode_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("error"); // empty: a quote
    // last, bid, ask, high, low, volume, open; -1: absent
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<qint64>("timeMs"); // the exchange's time of the values; -1: none

    QTest::newRow("bitstamp") << "bitstamp"
                              << "bitstamp"
                              << "bitstamp-ticker.json"
                              << "" << QList<double>{87412, 87405,         87416, 88250,
                                                     85742, 1284.61253914, 86240}
                              << qint64(1766079600000);
    QTest::newRow("bitstamp numbers")
        << "bitstamp"
        << "bitstamp"
        << "bitstamp-numbers.json"
        << "" << QList<double>{87412.5, 87405, 87416, 88250, 85742, 1284.61253914, -1}
        << qint64(1766079600000);
    QTest::newRow("bitstamp error")
        << "bitstamp"
        << "bitstamp"
        << "bitstamp-error.json"
        << "error API0005: Invalid currency pair." << QList<double>{} << qint64(-1);
    QTest::newRow("bitstamp no bid: served without")
        << "bitstamp"
        << "bitstamp"
        << "bitstamp-missing-bid.json"
        << "" << QList<double>{87412, -1, 87416, 88250, 85742, 1284.61253914, -1}
        << qint64(1766079600000);
    QTest::newRow("bitstamp list") << "bitstamp"
                                   << "bitstamp"
                                   << "gate-btc.json"
                                   << "reply is not a JSON object" << QList<double>{} << qint64(-1);
    QTest::newRow("bitstamp html") << "bitstamp"
                                   << "bitstamp"
                                   << "not-json.html"
                                   << "reply is not JSON" << QList<double>{} << qint64(-1);

    QTest::newRow("okx btc") << "okx"
                             << "okcoin"
                             << "okx-ticker-btc.json"
                             << "" << QList<double>{87398.1, 87398.1,   87398.2, 88271.9,
                                                    85712,   7041.3389, 86201.4}
                             << qint64(1766079600123);
    QTest::newRow("okx ltc") << "okx"
                             << "okcoin_ltc"
                             << "okx-ticker-ltc.json"
                             << ""
                             << QList<double>{78.41, 78.41, 78.42, 79.3, 76.52, 240112.871, 77.09}
                             << qint64(1766079600456);
    QTest::newRow("okx numbers") << "okx"
                                 << "okcoin"
                                 << "okx-numbers.json"
                                 << "" << QList<double>{87398.1, 87398.1,   87398.2, 88271.9,
                                                        85712,   7041.3389, 86201.4}
                                 << qint64(-1);
    QTest::newRow("okx all pairs")
        << "okx"
        << "okcoin_ltc"
        << "okx-tickers-all.json"
        << "" << QList<double>{78.41, 78.41, 78.42, 79.3, 76.52, 240112.871, 77.09} << qint64(-1);
    QTest::newRow("okx error in a 200")
        << "okx"
        << "okcoin"
        << "okx-error.json"
        << "error 51001: Instrument ID does not exist" << QList<double>{} << qint64(-1);
    QTest::newRow("okx empty list")
        << "okx"
        << "okcoin"
        << "okx-empty.json"
        << "no ticker for BTC-USDT in the reply" << QList<double>{} << qint64(-1);
    QTest::newRow("okx other pair")
        << "okx"
        << "okcoin_ltc"
        << "okx-ticker-btc.json"
        << "no ticker for LTC-USDT in the reply" << QList<double>{} << qint64(-1);
    QTest::newRow("okx no high: served without")
        << "okx"
        << "okcoin"
        << "okx-missing-high.json"
        << "" << QList<double>{87398.1, 87398.1, 87398.2, -1, 85712, 7041.3389, 86201.4}
        << qint64(-1);

    QTest::newRow("htx") << "htx"
                         << "huobi"
                         << "htx-merged.json"
                         << "" << QList<double>{87391.05, 87391.04,        87391.05, 88260.45,
                                                85700,    3312.0472018354, 86188.12}
                         << qint64(1766079600312);
    QTest::newRow("htx strings") << "htx"
                                 << "huobi"
                                 << "htx-strings.json"
                                 << ""
                                 << QList<double>{87391.05, 87391.04,        87391.05, 88260.45,
                                                  85700,    3312.0472018354, 86188.12}
                                 << qint64(1766079600312);
    QTest::newRow("htx error in a 200")
        << "htx"
        << "huobi"
        << "htx-error.json"
        << "error invalid-parameter: invalid symbol" << QList<double>{} << qint64(-1);
    QTest::newRow("htx empty bid side: served without")
        << "htx"
        << "huobi"
        << "htx-empty-bid.json"
        << "" << QList<double>{87391.05, -1, 87391.05, 88260.45, 85700, 3312.0472018354, 86188.12}
        << qint64(1766079600312);
    QTest::newRow("htx no tick") << "htx"
                                 << "huobi"
                                 << "htx-no-tick.json"
                                 << "no \"tick\" in the reply" << QList<double>{} << qint64(-1);

    QTest::newRow("gate btc") << "gate"
                              << "bter"
                              << "gate-btc.json"
                              << "" << QList<double>{87402.3, 87402.3,     87402.4, 88255.1,
                                                     85731.2, 4821.332918, -1}
                              << qint64(-1);
    QTest::newRow("gate ltc") << "gate"
                              << "bter_ltc"
                              << "gate-ltc.json"
                              << ""
                              << QList<double>{78.43, 78.42, 78.44, 79.31, 76.5, 98822.1123, -1}
                              << qint64(-1);
    QTest::newRow("gate numbers") << "gate"
                                  << "bter"
                                  << "gate-numbers.json"
                                  << "" << QList<double>{87402.3, 87402.3,     87402.4, 88255.1,
                                                         85731.2, 4821.332918, -1}
                                  << qint64(-1);
    QTest::newRow("gate error object") << "gate"
                                       << "bter"
                                       << "gate-error.json"
                                       << "error INVALID_CURRENCY_PAIR: Invalid currency pair "
                                          "BTC_USDX"
                                       << QList<double>{} << qint64(-1);
    QTest::newRow("gate empty list")
        << "gate"
        << "bter"
        << "gate-empty.json"
        << "no ticker for BTC_USDT in the reply" << QList<double>{} << qint64(-1);
    QTest::newRow("gate not a number")
        << "gate"
        << "bter"
        << "gate-bad-number.json"
        << "\"highest_bid\" is not a price" << QList<double>{} << qint64(-1);
    QTest::newRow("gate absurd number")
        << "gate"
        << "bter"
        << "gate-absurd.json"
        << "last 1e+300 is more than 1000000000, no real value" << QList<double>{} << qint64(-1);
}

void TestLiveSources::decode()
{
    QFETCH(QString, source);
    QFETCH(QString, key);
    QFETCH(QString, file);
    QFETCH(QString, error);
    QFETCH(QList<double>, values);
    QFETCH(qint64, timeMs);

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

    const LiveSource::Outcome outcome = adapter->decode(market, reply(file));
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
    QCOMPARE(q.timeMs.value_or(-1), timeMs);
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
    QTest::newRow("rates") << "rates"
                           << "rates-error.json"
                           << "error: not found";
    QTest::newRow("okx ticker is no error") << "okx"
                                            << "okx-ticker-btc.json"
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
