#include "market/MarketCatalogue.h"

#include <QTest>

class TestMarketCatalogue : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void mapsAreExactInverses();
    void lookups_data();
    void lookups();
    void coinRule_data();
    void coinRule();
    void columnLabels();
};

void TestMarketCatalogue::mapsAreExactInverses()
{
    const auto byName = MarketCatalogue::keysByName();
    const auto byKey = MarketCatalogue::namesByKey();
    QCOMPARE(byName.size(), 25);
    QCOMPARE(byKey.size(), 25);
    for (auto it = byName.cbegin(); it != byName.cend(); ++it) {
        QCOMPARE(byKey.value(it.value()), it.key());
    }
    QCOMPARE(MarketCatalogue::marketKeys().size(), 25);
    QCOMPARE(MarketCatalogue::marketNames().size(), 25);
    for (qsizetype i = 0; i < 25; ++i) {
        QCOMPARE(byKey.value(MarketCatalogue::marketKeys().at(i)),
                 MarketCatalogue::marketNames().at(i));
    }
    // The design's nineteen first, as they were; the added six after them.
    const QStringList design = MarketCatalogue::designMarketKeys();
    QCOMPARE(design.size(), 19);
    QCOMPARE(design.first(), "mtgox");
    QCOMPARE(design.last(), "btc100_ltc");
    QCOMPARE(MarketCatalogue::marketKeys().mid(0, 19), design);
    QCOMPARE(MarketCatalogue::addedMarketKeys(),
             QStringList(
                 {"kraken", "kraken_ltc", "coinbase", "coinbase_ltc", "binance", "binance_ltc"}));
    QCOMPARE(design + MarketCatalogue::addedMarketKeys(), MarketCatalogue::marketKeys());
}

void TestMarketCatalogue::lookups_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("key");

    QTest::newRow("latin") << "OkCoin LTC"
                           << "okcoin_ltc";
    QTest::newRow("chinese") << "比特币中国"
                             << "btcchina";
    QTest::newRow("chinese with blank") << "比特儿 LTC"
                                        << "bter_ltc";
    QTest::newRow("digits first") << "796期货"
                                  << "796future";
    QTest::newRow("case differs") << "okcoin ltc" << QString();
    QTest::newRow("unknown") << "Bitfinex" << QString();
    QTest::newRow("added") << "Kraken"
                           << "kraken";
    QTest::newRow("added, litecoin") << "Coinbase LTC"
                                     << "coinbase_ltc";
    QTest::newRow("added, last") << "Binance LTC"
                                 << "binance_ltc";
    QTest::newRow("added, case differs") << "KRAKEN" << QString();
}

void TestMarketCatalogue::lookups()
{
    QFETCH(QString, name);
    QFETCH(QString, key);
    QCOMPARE(MarketCatalogue::keysByName().value(name), key);
    if (!key.isEmpty()) {
        QCOMPARE(MarketCatalogue::namesByKey().value(key), name);
    }
}

void TestMarketCatalogue::coinRule_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("litecoin");

    QTest::newRow("btc_e_ltc") << "btc_e_ltc" << true;
    QTest::newRow("btc100_ltc") << "btc100_ltc" << true;
    QTest::newRow("btc_e") << "btc_e" << false;
    QTest::newRow("btc100") << "btc100" << false;
    QTest::newRow("kraken_ltc") << "kraken_ltc" << true;
    QTest::newRow("binance") << "binance" << false;
}

void TestMarketCatalogue::coinRule()
{
    QFETCH(QString, key);
    QFETCH(bool, litecoin);
    QCOMPARE(MarketCatalogue::isLitecoinKey(key), litecoin);

    const QStringList design = MarketCatalogue::designMarketKeys();
    QCOMPARE(std::count_if(design.cbegin(), design.cend(), MarketCatalogue::isLitecoinKey), 5);
    const QStringList keys = MarketCatalogue::marketKeys();
    QCOMPARE(std::count_if(keys.cbegin(), keys.cend(), MarketCatalogue::isLitecoinKey), 8);
}

void TestMarketCatalogue::columnLabels()
{
    QCOMPARE(MarketCatalogue::columnTitles(),
             QStringList({"最新", "买一", "卖一", "最高", "最低", "成交"}));
}

QTEST_GUILESS_MAIN(TestMarketCatalogue)
#include "TestMarketCatalogue.moc"
