#include "presentation/StatusBarLabel.h"
#include "presentation/StatusText.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsStore.h"

#include <QTemporaryDir>
#include <QTest>

class TestStatusText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void compute_data();
    void compute();
    void severalMarkets_data();
    void severalMarkets();
    void decimalsAndChange_data();
    void decimalsAndChange();
};

void TestStatusText::compute_data()
{
    QTest::addColumn<QVariant>("marketKey");
    QTest::addColumn<QVariant>("currency");
    QTest::addColumn<QString>("usd");
    QTest::addColumn<QString>("preUsd");
    QTest::addColumn<QString>("cny");
    QTest::addColumn<QString>("preCny");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("color");

    const QVariant okcoinLtc("okcoin_ltc");
    const QString null;
    QTest::newRow("yuan rise") << okcoinLtc << QVariant("CNY") << "4.6"
                               << "4.7"
                               << "27.8"
                               << "27.5"
                               << "￥27"
                               << "#16a085";
    QTest::newRow("dollars, only yuan decide") << okcoinLtc << QVariant("USD") << "4.6"
                                               << "4.7"
                                               << "27.8"
                                               << "27.5"
                                               << "$4"
                                               << "#16a085";
    QTest::newRow("yuan fall") << okcoinLtc << QVariant("CNY") << "4.8"
                               << "4.7"
                               << "27.4"
                               << "27.5"
                               << "￥27"
                               << "#e74c3c";
    QTest::newRow("equal yuan is black") << okcoinLtc << QVariant("USD") << "4.8"
                                         << "4.7"
                                         << "27.5"
                                         << "27.50"
                                         << "$4"
                                         << "#000000";
    QTest::newRow("812.97 truncates") << okcoinLtc << QVariant("USD") << "812.97"
                                      << "1"
                                      << "1"
                                      << "1"
                                      << "$812"
                                      << "#000000";
    // No number, never a 0: no price at all, as without a record.
    QTest::newRow("no dollar price shows none")
        << okcoinLtc << QVariant("USD") << null << null << "5"
        << "4" << null << "#16a085";
    QTest::newRow("no yuan price shows none") << okcoinLtc << QVariant("CNY") << "812.97"
                                              << "812.5" << null << null << null << "#000000";
    QTest::newRow("negative") << okcoinLtc << QVariant("CNY") << null << null << "-3.5"
                              << "-3"
                              << "￥-3"
                              << "#e74c3c";
    QTest::newRow("no status agent") << QVariant() << QVariant("CNY") << "4.6"
                                     << "4.7"
                                     << "27.8"
                                     << "27.5" << null << "#000000";
    QTest::newRow("agent not in snapshot") << QVariant("huobi") << QVariant("CNY") << "4.6"
                                           << "4.7"
                                           << "27.8"
                                           << "27.5" << null << "#000000";
    QTest::newRow("unknown currency") << okcoinLtc << QVariant("EUR") << "4.6"
                                      << "4.7"
                                      << "27.8"
                                      << "27.5" << null << "#16a085";
    QTest::newRow("no currency") << okcoinLtc << QVariant() << "4.6"
                                 << "4.7"
                                 << "27.8"
                                 << "27.5" << null << "#16a085";
    QTest::newRow("not numbers are black") << okcoinLtc << QVariant("CNY") << "x"
                                           << "y"
                                           << "abc"
                                           << "def"
                                           << "￥0"
                                           << "#000000";
}

void TestStatusText::compute()
{
    QFETCH(QVariant, marketKey);
    QFETCH(QVariant, currency);
    QFETCH(QString, usd);
    QFETCH(QString, preUsd);
    QFETCH(QString, cny);
    QFETCH(QString, preCny);
    QFETCH(QString, text);
    QFETCH(QString, color);

    const auto value = [](const QString &s) { return s.isNull() ? TickerValue() : TickerValue(s); };
    MarketQuote market;
    market.setLastPrice(Price::priceWithUsd(value(usd), value(cny)));
    market.setPreLastPrice(Price::priceWithUsd(value(preUsd), value(preCny)));
    const MarketQuoteMap records{{"okcoin_ltc", market}, {"okcoin", MarketQuote()}};

    // As stored: the typed reading decides what counts as a key or a currency.
    QTemporaryDir dir;
    SettingsStore store(dir.filePath("settings.json"));
    store.setValue(SettingsKeys::StatusMarket, marketKey);
    store.setValue(SettingsKeys::DefaultCurrency, currency);

    const StatusText status = StatusText::fromSettings(records, store);
    QCOMPARE(status.text, text);
    QCOMPARE(status.text.isNull(), text.isNull());
    QCOMPARE(status.color.name(), color);

    // Before any snapshot there is nothing to show.
    const StatusText none = StatusText::fromSettings({}, store);
    QVERIFY(none.text.isNull());
    QCOMPARE(none.color.name(), "#000000");
}

void TestStatusText::severalMarkets_data()
{
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QStringList>("colors");
    const QString okcoin = "OkCoin ￥4341";
    QTest::newRow("none: the single market") << QStringList() << okcoin << QStringList{"#16a085"};
    QTest::newRow("two, each with its trend")
        << QStringList{"okcoin_ltc"} << okcoin + " · OkCoin LTC ￥149"
        << QStringList{"#16a085", "#e74c3c"};
    QTest::newRow("unknown, repeated and the status market itself drop out")
        << QStringList{"nowhere", "okcoin_ltc", "okcoin_ltc", "okcoin"}
        << okcoin + " · OkCoin LTC ￥149" << QStringList{"#16a085", "#e74c3c"};
    QTest::newRow("a market without a record is left out")
        << QStringList{"huobi", "okcoin_ltc"} << okcoin + " · OkCoin LTC ￥149"
        << QStringList{"#16a085", "#e74c3c"};
    QTest::newRow("three at most") << QStringList{"huobi", "mtgox", "bitstamp", "okcoin_ltc"}
                                   << okcoin << QStringList{"#16a085"};
}

void TestStatusText::severalMarkets()
{
    QFETCH(QStringList, stored);
    QFETCH(QString, label);
    QFETCH(QStringList, colors);
    MarketQuote okcoin;
    okcoin.setLastPrice(Price::priceWithUsd("712", "4341.9"));
    okcoin.setPreLastPrice(Price::priceWithUsd("712", "4340"));
    MarketQuote ltc;
    ltc.setLastPrice(Price::priceWithUsd("24.5", "149.2"));
    ltc.setPreLastPrice(Price::priceWithUsd("24.6", "150"));
    const MarketQuoteMap records{{"okcoin", okcoin}, {"okcoin_ltc", ltc}};

    const QStringList extras = StatusBarLabel::extraMarkets(stored, "okcoin");
    QVERIFY(extras.size() <= StatusBarLabel::kMaxExtraMarkets);
    const auto parts = StatusBarLabel::parts(records, "okcoin", extras, DisplayCurrency::Cny);
    QCOMPARE(StatusBarLabel::joined(parts), label);
    QStringList partColors;
    for (const auto &part : parts) {
        partColors << part.color.name();
    }
    QCOMPARE(partColors, colors);
    // The status market's own part is what the single item shows.
    QCOMPARE(parts.value(0).price,
             StatusText::compute(records, "okcoin", DisplayCurrency::Cny).text);
}

void TestStatusText::decimalsAndChange_data()
{
    QTest::addColumn<QVariant>("decimals"); // as stored; invalid: nothing stored
    QTest::addColumn<QString>("currency");
    QTest::addColumn<QString>("open"); // yuan and dollars alike; null: none sent
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("toolTip");

    QTest::newRow("nothing stored: the design's text") << QVariant() << "USD" << QString() << "$71"
                                                       << "$71";
    QTest::newRow("two places") << QVariant(2) << "USD" << QString() << "$71.37"
                                << "$71.37";
    QTest::newRow("auto in yuan") << QVariant("auto") << "CNY" << QString() << "￥4341"
                                  << "￥4341";
    QTest::newRow("24h change beside the price") << QVariant() << "USD"
                                                 << "70"
                                                 << "$71"
                                                 << "$71  24h +1.9%";
    QTest::newRow("24h change in yuan") << QVariant(1) << "CNY"
                                        << "4400"
                                        << "￥4341.9"
                                        << "￥4341.9  24h -1.3%";
}

void TestStatusText::decimalsAndChange()
{
    QFETCH(QVariant, decimals);
    QFETCH(QString, currency);
    QFETCH(QString, open);
    QFETCH(QString, text);
    QFETCH(QString, toolTip);

    MarketQuote market;
    market.setLastPrice(Price::priceWithUsd("71.379", "4341.96"));
    if (!open.isNull()) {
        market.setOpenPrice(Price::priceWithUsd(open, open));
    }
    QTemporaryDir dir;
    SettingsStore store(dir.filePath("settings.json"));
    store.setValue(SettingsKeys::StatusMarket, "okcoin_ltc");
    store.setValue(SettingsKeys::DefaultCurrency, currency);
    store.setValue(SettingsKeys::PriceDecimals, decimals);

    const StatusText status = StatusText::fromSettings({{"okcoin_ltc", market}}, store);
    QCOMPARE(status.text, text);
    QCOMPARE(status.toolTip, toolTip);
}

QTEST_GUILESS_MAIN(TestStatusText)
#include "TestStatusText.moc"
