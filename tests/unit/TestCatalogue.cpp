#include "market/TVXData.h"
#include "presentation/TVXColor.h"

#include <QTest>

class TestCatalogue : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void mapsAreExactInverses();
    void lookups_data();
    void lookups();
    void coinRule_data();
    void coinRule();
    void columnLabels();
    void colorWithHex_data();
    void colorWithHex();
};

void TestCatalogue::mapsAreExactInverses()
{
    const auto byName = TVXData::agentKeyDict();
    const auto byKey = TVXData::keyAgentDict();
    QCOMPARE(byName.size(), 25);
    QCOMPARE(byKey.size(), 25);
    for (auto it = byName.cbegin(); it != byName.cend(); ++it) {
        QCOMPARE(byKey.value(it.value()), it.key());
    }
    QCOMPARE(TVXData::agentKeys().size(), 25);
    QCOMPARE(TVXData::agentNames().size(), 25);
    for (qsizetype i = 0; i < 25; ++i) {
        QCOMPARE(byKey.value(TVXData::agentKeys().at(i)), TVXData::agentNames().at(i));
    }
    // The design's nineteen first, as they were; the added six after them.
    const QStringList design = TVXData::designAgentKeys();
    QCOMPARE(design.size(), 19);
    QCOMPARE(design.first(), "mtgox");
    QCOMPARE(design.last(), "btc100_ltc");
    QCOMPARE(TVXData::agentKeys().mid(0, 19), design);
    QCOMPARE(TVXData::addedAgentKeys(), QStringList({"kraken", "kraken_ltc", "coinbase",
                                                     "coinbase_ltc", "binance", "binance_ltc"}));
    QCOMPARE(design + TVXData::addedAgentKeys(), TVXData::agentKeys());
}

void TestCatalogue::lookups_data()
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

void TestCatalogue::lookups()
{
    QFETCH(QString, name);
    QFETCH(QString, key);
    QCOMPARE(TVXData::agentKeyDict().value(name), key);
    // Rows that expect a miss have no key to look up in the other direction.
    if (!key.isEmpty()) {
        QCOMPARE(TVXData::keyAgentDict().value(key), name);
    }
}

void TestCatalogue::coinRule_data()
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

void TestCatalogue::coinRule()
{
    QFETCH(QString, key);
    QFETCH(bool, litecoin);
    QCOMPARE(TVXData::isLitecoinKey(key), litecoin);

    const QStringList design = TVXData::designAgentKeys();
    QCOMPARE(std::count_if(design.cbegin(), design.cend(), TVXData::isLitecoinKey), 5);
    const QStringList keys = TVXData::agentKeys();
    QCOMPARE(std::count_if(keys.cbegin(), keys.cend(), TVXData::isLitecoinKey), 8);
}

void TestCatalogue::columnLabels()
{
    QCOMPARE(TVXData::allSubstances(),
             QStringList({"最新", "买一", "卖一", "最高", "最低", "成交"}));
}

void TestCatalogue::colorWithHex_data()
{
    // A 64-bit column leaves room for bits above the 24 used for colour: 0x7F00444444 must give
    // the same result as 0x444444.
    QTest::addColumn<qint64>("hex");
    QTest::addColumn<double>("alpha");
    QTest::addColumn<QColor>("expected");

    QTest::newRow("rise") << qint64(0x16A085) << 1.0 << QColor(0x16, 0xA0, 0x85);
    QTest::newRow("fall") << qint64(0xE74C3C) << 1.0 << QColor(0xE7, 0x4C, 0x3C);
    QTest::newRow("high bits ignored") << qint64(0x7F00444444) << 1.0 << QColor(0x44, 0x44, 0x44);
    QTest::newRow("alpha") << qint64(0xFFFFFF) << 0.5 << QColor(255, 255, 255, 128);
}

void TestCatalogue::colorWithHex()
{
    QFETCH(qint64, hex);
    QFETCH(double, alpha);
    QFETCH(QColor, expected);
    const QColor color = TVXColor::colorWithHex(hex, alpha);
    // rgb() leaves out the alpha channel, so alpha is compared separately. The tolerance is needed
    // because 0.5 is expected as 128 / 255, about 0.502.
    QCOMPARE(color.rgb(), expected.rgb());
    QVERIFY(qAbs(color.alphaF() - expected.alphaF()) < 0.01);
}

QTEST_GUILESS_MAIN(TestCatalogue)
#include "TestCatalogue.moc"
