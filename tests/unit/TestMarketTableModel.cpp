#include "market/MarketCatalogue.h"
#include "market/TickerClient.h"
#include "presentation/MarketTableModel.h"
#include "settings/DefaultSettings.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsStore.h"
#include "support/TickerFixtures.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A price whose other currency holds values that would show if the wrong
// member were read.
Price priceIn(const QString &currency, const TickerValue &value, const TickerValue &decoy)
{
    return currency == "CNY" ? Price::priceWithUsd(decoy, value)
                             : Price::priceWithUsd(value, decoy);
}

MarketQuote quoteWith(int column, const QString &currency, const TickerValue &previous,
                      const TickerValue &current)
{
    MarketQuote market;
    const auto cur = priceIn(currency, current, TickerValue("99999"));
    const auto pre = priceIn(currency, previous, TickerValue("1"));
    switch (column) {
    case MarketTableModel::LastColumn:
        market.setLastPrice(cur);
        market.setPreLastPrice(pre);
        break;
    case MarketTableModel::BidColumn:
        market.setBidPrice(cur);
        market.setPreBidPrice(pre);
        break;
    case MarketTableModel::AskColumn:
        market.setAskPrice(cur);
        market.setPreAskPrice(pre);
        break;
    case MarketTableModel::HighColumn:
        market.setHighPrice(cur);
        market.setPreHighPrice(pre);
        break;
    case MarketTableModel::LowColumn:
        market.setLowPrice(cur);
        market.setPreLowPrice(pre);
        break;
    case MarketTableModel::VolumeColumn:
        market.setVolume(current);
        market.setPreVolume(previous);
        break;
    }
    return market;
}

// A whole quote, as the server sends one: each member ("last", "bid", "ask",
// "high", "low", "volume") in the view's currency, a decoy in the other.
MarketQuote quoteOf(const QString &currency, const QVariantMap &previous,
                    const QVariantMap &current)
{
    const auto pre = [&](const char *member) {
        return priceIn(currency, TickerFixtures::valueOf(previous.value(member)), TickerValue("1"));
    };
    const auto cur = [&](const char *member) {
        return priceIn(currency, TickerFixtures::valueOf(current.value(member)),
                       TickerValue("99999"));
    };
    MarketQuote market;
    market.setLastPrice(cur("last"));
    market.setBidPrice(cur("bid"));
    market.setAskPrice(cur("ask"));
    market.setHighPrice(cur("high"));
    market.setLowPrice(cur("low"));
    market.setVolume(TickerFixtures::valueOf(current.value("volume")));
    market.setPreLastPrice(pre("last"));
    market.setPreBidPrice(pre("bid"));
    market.setPreAskPrice(pre("ask"));
    market.setPreHighPrice(pre("high"));
    market.setPreLowPrice(pre("low"));
    market.setPreVolume(TickerFixtures::valueOf(previous.value("volume")));
    return market;
}

QVariant quote(const char *last, const char *bid, const char *ask, const char *high,
               const char *low, const char *volume)
{
    return QVariantMap{{"last", last}, {"bid", bid}, {"ask", ask},
                       {"high", high}, {"low", low}, {"volume", volume}};
}

QStringList defaultKeys(const QString &coin)
{
    return DefaultSettings::defaultAgents().value(coin).toStringList();
}

} // namespace

class TestMarketTableModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cells_data();
    void cells();
    void header_data();
    void header();
    void unknownKeyAndMissingRecord();
    void rows_data();
    void rows();
    void rowOrderIsStoredOrder();
    void currencySwitchRerenders();
    void cellsAreNotSelectable();
    void updateTimeText_data();
    void updateTimeText();
    void changeColumn_data();
    void changeColumn();
    void changeColumnComesAndGoes();
    void decimalsForPricesNotVolume();
    void documents_data();
    void documents();
};

void TestMarketTableModel::cells_data()
{
    QTest::addColumn<QString>("currency");
    QTest::addColumn<int>("column");
    QTest::addColumn<QVariant>("previous");
    QTest::addColumn<QVariant>("current");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("color");

    const int last = MarketTableModel::LastColumn;
    const QVariant none;
    QTest::newRow("text 812.97 truncates")
        << "CNY" << last << QVariant("812.50") << QVariant("812.97") << "812"
        << "#2ecc71";
    QTest::newRow("number 812.97 truncates")
        << "CNY" << last << QVariant(812.5) << QVariant(812.97) << "812"
        << "#2ecc71";
    QTest::newRow("-3.5 toward zero")
        << "CNY" << last << QVariant("-3.5") << QVariant("-3.5") << "-3"
        << "#ffffff";
    // No number, never 0: a dash, greyed.
    QTest::newRow("absent shows a dash") << "CNY" << last << none << none << "\u2014"
                                         << "#95a5a6";
    QTest::newRow("fall") << "CNY" << last << QVariant("813") << QVariant("812.97") << "812"
                          << "#e74c3c";
    QTest::newRow("equal") << "CNY" << last << QVariant("812.97") << QVariant(812.97) << "812"
                           << "#ffffff";
    QTest::newRow("previous absent: 0 to 5 rises") << "CNY" << last << none << QVariant("5") << "5"
                                                   << "#2ecc71";
    QTest::newRow("current absent: no number, no fall")
        << "CNY" << last << QVariant("5") << none << "\u2014"
        << "#95a5a6";
    QTest::newRow("volume absent")
        << "CNY" << int(MarketTableModel::VolumeColumn) << QVariant("5") << none << "\u2014"
        << "#95a5a6";
    QTest::newRow("not numbers compare equal")
        << "CNY" << last << QVariant("abc") << QVariant("xyz") << "0"
        << "#ffffff";
    QTest::newRow("dollars") << "USD" << last << QVariant("4.7") << QVariant("4.6") << "4"
                             << "#e74c3c";
    QTest::newRow("no currency means dollars")
        << "" << last << QVariant("4.5") << QVariant("4.6") << "4"
        << "#2ecc71";
    QTest::newRow("bid") << "CNY" << int(MarketTableModel::BidColumn) << QVariant("10")
                         << QVariant("11.9") << "11"
                         << "#2ecc71";
    QTest::newRow("ask") << "USD" << int(MarketTableModel::AskColumn) << QVariant("12")
                         << QVariant("11.9") << "11"
                         << "#e74c3c";
    QTest::newRow("high") << "CNY" << int(MarketTableModel::HighColumn) << QVariant("900")
                          << QVariant("900") << "900"
                          << "#ffffff";
    QTest::newRow("low") << "USD" << int(MarketTableModel::LowColumn) << QVariant("1")
                         << QVariant("2") << "2"
                         << "#2ecc71";
    QTest::newRow("volume in yuan view") << "CNY" << int(MarketTableModel::VolumeColumn)
                                         << QVariant("120") << QVariant("100.7") << "100"
                                         << "#e74c3c";
    QTest::newRow("volume in dollar view") << "USD" << int(MarketTableModel::VolumeColumn)
                                           << QVariant("120") << QVariant("100.7") << "100"
                                           << "#e74c3c";

    // Whole quotes as a market sends them (low < bid < last < ask < high):
    // each cell follows its own previous value, never a neighbour's. A bid
    // that rises stays below the previous ask; an ask that falls stays above
    // the previous bid.
    const int bid = MarketTableModel::BidColumn;
    const int ask = MarketTableModel::AskColumn;
    const int high = MarketTableModel::HighColumn;
    const int low = MarketTableModel::LowColumn;
    const int volume = MarketTableModel::VolumeColumn;
    const QVariant ltc = quote("149.9", "149.7", "150.2", "152.8", "145.5", "152340.5");
    const QVariant btc = quote("712.40", "712.10", "713.05", "730", "698.5", "8841.2");
    const QString rise = "#2ecc71";
    const QString fall = "#e74c3c";
    const QString white = "#ffffff";
    QTest::newRow("quote: bid rises inside the spread")
        << "CNY" << bid << ltc << quote("149.9", "149.9", "150.2", "152.8", "145.5", "152340.5")
        << "149" << rise;
    QTest::newRow("quote: bid falls as the spread widens")
        << "USD" << bid << btc << quote("712.40", "711.60", "713.50", "730", "698.5", "8841.2")
        << "711" << fall;
    QTest::newRow("quote: ask falls inside the spread")
        << "CNY" << ask << ltc << quote("149.9", "149.7", "150.0", "152.8", "145.5", "152340.5")
        << "150" << fall;
    QTest::newRow("quote: ask rises as the spread widens")
        << "USD" << ask << btc << quote("712.40", "711.60", "713.50", "730", "698.5", "8841.2")
        << "713" << rise;
    QTest::newRow("quote: high falls as the day's top leaves the window")
        << "CNY" << high << ltc << quote("149.9", "149.7", "150.2", "152.0", "145.5", "152340.5")
        << "152" << fall;
    QTest::newRow("quote: high rises with the last price")
        << "USD" << high << btc << quote("731.2", "730.9", "731.6", "731.2", "698.5", "8850")
        << "731" << rise;
    QTest::newRow("quote: low rises as the day's bottom leaves the window")
        << "CNY" << low << ltc << quote("149.9", "149.7", "150.2", "152.8", "146.2", "152340.5")
        << "146" << rise;
    QTest::newRow("quote: low falls with the last price")
        << "USD" << low << btc << quote("697.9", "697.5", "698.4", "730", "697.9", "8860") << "697"
        << fall;
    QTest::newRow("quote: last unchanged while bid and ask move")
        << "CNY" << int(MarketTableModel::LastColumn) << ltc
        << quote("149.9", "149.8", "150.1", "152.8", "145.5", "152340.5") << "149" << white;
    QTest::newRow("quote: volume shrinks as the day's window slides")
        << "USD" << volume << btc << quote("712.40", "712.10", "713.05", "730", "698.5", "8790")
        << "8790" << fall;
    QTest::newRow("quote: volume grows in yuan view")
        << "CNY" << volume << ltc << quote("149.9", "149.7", "150.2", "152.8", "145.5", "152390")
        << "152390" << rise;
}

void TestMarketTableModel::cells()
{
    QFETCH(QString, currency);
    QFETCH(int, column);
    QFETCH(QVariant, previous);
    QFETCH(QVariant, current);
    QFETCH(QString, text);
    QFETCH(QString, color);

    MarketTableModel model({"okcoin"}, {}, *currencyFromCode(currency));
    QAbstractItemModelTester tester(&model);
    const bool wholeQuote = previous.typeId() == QMetaType::QVariantMap;
    model.setRecords(
        {{"okcoin", wholeQuote ? quoteOf(currency, previous.toMap(), current.toMap())
                               : quoteWith(column, currency, TickerFixtures::valueOf(previous),
                                           TickerFixtures::valueOf(current))}});

    QCOMPARE(model.cellText(1, column), text);
    QCOMPARE(model.cellColor(1, column).name(), color);
    const QModelIndex index = model.index(1, column);
    QCOMPARE(index.data(Qt::DisplayRole).toString(), text);
    QCOMPARE(index.data(Qt::ForegroundRole).value<QColor>().name(), color);
    QCOMPARE(model.cellText(1, MarketTableModel::NameColumn), "OkCoin");
    QCOMPARE(model.cellColor(1, MarketTableModel::NameColumn).name(), "#ffffff");
}

void TestMarketTableModel::header_data()
{
    QTest::addColumn<QString>("currency");
    QTest::addColumn<QString>("name");
    QTest::newRow("CNY") << "CNY"
                         << "市场(￥)";
    QTest::newRow("USD") << "USD"
                         << "市场($)";
    QTest::newRow("no currency") << QString() << "市场($)";
    QTest::newRow("lower-case cny is not CNY") << "cny"
                                               << "市场($)";
}

void TestMarketTableModel::header()
{
    QFETCH(QString, currency);
    QFETCH(QString, name);
    MarketTableModel model(defaultKeys("btc"), defaultKeys("ltc"), *currencyFromCode(currency));
    QAbstractItemModelTester tester(&model);
    for (const bool withSnapshot : {false, true}) {
        if (withSnapshot) {
            model.setRecords({{"okcoin", MarketQuote()}});
        }
        QCOMPARE(model.cellText(0, 0), name);
        QCOMPARE(name.contains(QChar(0xFFE5)), currency == "CNY");
        QCOMPARE(model.columnCount(), 7);
        for (int c = 1; c < 7; ++c) {
            QCOMPARE(model.cellText(0, c), MarketCatalogue::columnTitles().at(c - 1));
        }
        for (int c = 0; c < 7; ++c) {
            QCOMPARE(model.cellColor(0, c).name(), "#ffffff");
        }
    }
    QCOMPARE(model.cellText(0, 1), "最新");
    QCOMPARE(model.cellText(0, 6), "成交");
}

void TestMarketTableModel::unknownKeyAndMissingRecord()
{
    MarketTableModel model({"okcoin", "nosuchmarket"}, {"okcoin_ltc"}, DisplayCurrency::Cny);
    QAbstractItemModelTester tester(&model);
    model.setRecords({{"nosuchmarket", quoteWith(MarketTableModel::LastColumn, "CNY", "1", "2")}});
    QCOMPARE(model.rowCount(), 4);
    QCOMPARE(model.cellText(2, 0), QString(""));
    QCOMPARE(model.cellText(2, 1), "2");
    // okcoin and okcoin_ltc have no record: names, then dashes, all greyed,
    // each cell saying why.
    for (const int row : {1, 3}) {
        QVERIFY(!model.cellText(row, 0).isEmpty());
        QCOMPARE(model.cellColor(row, 0).name(), "#95a5a6");
        QVERIFY(!model.isCellAbsent(row, 0));
        for (int c = 0; c < 7; ++c) {
            if (c > 0) {
                QCOMPARE(model.cellText(row, c), "\u2014");
                QVERIFY(model.isCellAbsent(row, c));
            }
            QCOMPARE(model.cellColor(row, c).name(), "#95a5a6");
            QCOMPARE(model.index(row, c).data(Qt::ToolTipRole).toString(),
                     "服务器没有发送这个市场的数据");
        }
    }
    QVERIFY(!model.index(2, 1).data(Qt::ToolTipRole).isValid());
    QCOMPARE(model.cellText(3, 0), "OkCoin LTC");
}

void TestMarketTableModel::rows_data()
{
    QTest::addColumn<QStringList>("btc");
    QTest::addColumn<QStringList>("ltc");
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("rows");
    QTest::newRow("before a snapshot") << defaultKeys("btc") << defaultKeys("ltc") << -1 << 1;
    QTest::newRow("empty snapshot") << defaultKeys("btc") << defaultKeys("ltc") << 0 << 1;
    QTest::newRow("default selection") << defaultKeys("btc") << defaultKeys("ltc") << 3 << 13;
    QTest::newRow("both lists empty") << QStringList() << QStringList() << 5 << 1;
    QTest::newRow("btc only") << defaultKeys("btc") << QStringList() << 1 << 9;
    QTest::newRow("ltc only") << QStringList() << defaultKeys("ltc") << 1 << 5;
}

void TestMarketTableModel::rows()
{
    QFETCH(QStringList, btc);
    QFETCH(QStringList, ltc);
    QFETCH(int, records);
    QFETCH(int, rows);
    MarketTableModel model(btc, ltc, DisplayCurrency::Cny);
    QAbstractItemModelTester tester(&model);
    if (records >= 0) {
        MarketQuoteMap map;
        for (int i = 0; i < records; ++i) {
            map.insert(MarketCatalogue::marketKeys().at(i), MarketQuote());
        }
        model.setRecords(map);
    }
    QCOMPARE(model.rowCount(), rows);
    QCOMPARE(model.marketCount(), btc.size() + ltc.size());
}

void TestMarketTableModel::rowOrderIsStoredOrder()
{
    MarketTableModel model({"okcoin", "mtgox"}, {"bter_ltc", "btc_e_ltc"}, DisplayCurrency::Cny);
    QAbstractItemModelTester tester(&model);
    model.setRecords({{"mtgox", MarketQuote()}});
    const QStringList names{model.cellText(1, 0), model.cellText(2, 0), model.cellText(3, 0),
                            model.cellText(4, 0)};
    QCOMPARE(names, QStringList({"OkCoin", "MtGox", "比特儿 LTC", "BTC-E LTC"}));
    QCOMPARE(model.keyForRow(0), QString());
    QCOMPARE(model.keyForRow(3), "bter_ltc");
    QCOMPARE(model.keyForRow(5), QString());
}

void TestMarketTableModel::currencySwitchRerenders()
{
    MarketTableModel model({"okcoin"}, {}, DisplayCurrency::Cny);
    QAbstractItemModelTester tester(&model);
    MarketQuote market;
    market.setLastPrice(Price::priceWithUsd("812.97", "5000.1"));
    market.setPreLastPrice(Price::priceWithUsd("813", "4999"));
    model.setRecords({{"okcoin", market}});
    QCOMPARE(model.cellText(1, 1), "5000");
    QCOMPARE(model.cellColor(1, 1).name(), "#2ecc71");

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.setCurrency(DisplayCurrency::Usd);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(reset.count(), 0);
    QCOMPARE(changed.at(0).at(0).toModelIndex(), model.index(0, 0));
    QCOMPARE(changed.at(0).at(1).toModelIndex(), model.index(1, 6));
    QCOMPARE(model.cellText(0, 0), "市场($)");
    QCOMPARE(model.cellText(1, 1), "812");
    QCOMPARE(model.cellColor(1, 1).name(), "#e74c3c");

    // A new snapshot with the same rows repaints in place; an empty one resets.
    model.setRecords({{"okcoin", MarketQuote()}});
    QCOMPARE(reset.count(), 0);
    QCOMPARE(model.cellText(1, 1), "\u2014");
    model.setRecords({});
    QCOMPARE(reset.count(), 1);
    QCOMPARE(model.rowCount(), 1);
}

void TestMarketTableModel::cellsAreNotSelectable()
{
    MarketTableModel model({"okcoin"}, {}, DisplayCurrency::Cny);
    model.setRecords({{"okcoin", MarketQuote()}});
    for (int r = 0; r < model.rowCount(); ++r) {
        for (int c = 0; c < model.columnCount(); ++c) {
            const Qt::ItemFlags flags = model.flags(model.index(r, c));
            QVERIFY(flags.testFlag(Qt::ItemIsEnabled));
            QVERIFY(!flags.testFlag(Qt::ItemIsSelectable));
            QVERIFY(!flags.testFlag(Qt::ItemIsEditable));
        }
    }
}

void TestMarketTableModel::updateTimeText_data()
{
    QTest::addColumn<QVariant>("time");
    QTest::addColumn<QString>("text");
    QTest::newRow("text as received")
        << QVariant("2013-12-18 10:00:01") << "最后更新于:2013-12-18 10:00:01";
    QTest::newRow("number in decimal") << QVariant(1387360801.0) << "最后更新于:1387360801";
    QTest::newRow("none yet") << QVariant() << "最后更新于:暂无";
    QTest::newRow("empty text") << QVariant("") << "最后更新于:";
}

void TestMarketTableModel::updateTimeText()
{
    QFETCH(QVariant, time);
    QFETCH(QString, text);
    QCOMPARE(MarketTableModel::updateTimeText(TickerFixtures::valueOf(time)), text);
}

void TestMarketTableModel::changeColumn_data()
{
    // Two shown markets, okcoin and huobi, and one not shown, bitstamp. Each
    // entry: key -> [last cny, open cny, open usd]; a missing open is absent.
    QTest::addColumn<QVariantMap>("tickers");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QStringList>("texts"); // 24h cells of okcoin and huobi
    QTest::addColumn<QStringList>("colors");

    const QString rise = "#2ecc71";
    const QString fall = "#e74c3c";
    const QString white = "#ffffff";
    QTest::newRow("no open anywhere: no column")
        << QVariantMap{{"okcoin", QVariantList{"105"}}, {"huobi", QVariantList{"99"}}} << 7
        << QStringList{"", ""} << QStringList{white, white};
    QTest::newRow("open only for a market not shown: no column")
        << QVariantMap{{"okcoin", QVariantList{"105"}},
                       {"bitstamp", QVariantList{"105", "100", "16"}}}
        << 7 << QStringList{"", ""} << QStringList{white, white};
    QTest::newRow("rise and a market without open")
        << QVariantMap{{"okcoin", QVariantList{"105", "100", "16"}}, {"huobi", QVariantList{"99"}}}
        << 8 << QStringList{"+5.0%", ""} << QStringList{rise, white};
    QTest::newRow("fall, cut toward zero")
        << QVariantMap{{"okcoin", QVariantList{"97.66", "100", "16"}},
                       {"huobi", QVariantList{"104.96", "100", "16"}}}
        << 8 << QStringList{"-2.3%", "+4.9%"} << QStringList{fall, rise};
    QTest::newRow("unchanged, and a move under a tenth")
        << QVariantMap{{"okcoin", QVariantList{"100", "100", "16"}},
                       {"huobi", QVariantList{"99.95", "100", "16"}}}
        << 8 << QStringList{"0.0%", "0.0%"} << QStringList{white, white};
    QTest::newRow("open of 0 or without a number: no change known")
        << QVariantMap{{"okcoin", QVariantList{"100", "0", "16"}},
                       {"huobi", QVariantList{"100", "n/a", "16"}}}
        << 8 << QStringList{"", ""} << QStringList{white, white};
    QTest::newRow("open in the other currency only, a market without a record")
        << QVariantMap{{"okcoin", QVariantList{"100", QVariant(), "16"}}} << 8
        << QStringList{"", "\u2014"} << QStringList{white, "#95a5a6"};
}

void TestMarketTableModel::changeColumn()
{
    QFETCH(QVariantMap, tickers);
    QFETCH(int, columns);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, colors);

    MarketTableModel model({"okcoin", "huobi"}, {}, DisplayCurrency::Cny);
    QAbstractItemModelTester tester(&model);
    MarketQuoteMap records;
    for (auto it = tickers.constBegin(); it != tickers.constEnd(); ++it) {
        const QVariantList values = it.value().toList();
        MarketQuote market;
        market.setLastPrice(Price::priceWithUsd("1", TickerFixtures::valueOf(values.value(0))));
        if (values.size() > 1) {
            market.setOpenPrice(Price::priceWithUsd(TickerFixtures::valueOf(values.value(2)),
                                                    TickerFixtures::valueOf(values.value(1))));
        }
        records.insert(it.key(), market);
    }
    model.setRecords(records);

    QCOMPARE(model.columnCount(), columns);
    QCOMPARE(model.hasChangeColumn(), columns == 8);
    QCOMPARE(model.cellText(0, MarketTableModel::ChangeColumn), columns == 8 ? "24h" : "");
    QCOMPARE(model.index(0, MarketTableModel::ChangeColumn).isValid(), columns == 8);
    for (int row = 1; row <= 2; ++row) {
        QCOMPARE(model.cellText(row, MarketTableModel::ChangeColumn), texts.at(row - 1));
        QCOMPARE(model.cellColor(row, MarketTableModel::ChangeColumn).name(), colors.at(row - 1));
    }
    // The column is after the volume; the design's six stay where they were.
    QCOMPARE(model.cellText(0, MarketTableModel::VolumeColumn), "成交");
}

void TestMarketTableModel::changeColumnComesAndGoes()
{
    MarketTableModel model({"okcoin"}, {}, DisplayCurrency::Usd);
    QAbstractItemModelTester tester(&model);
    MarketQuote plain;
    plain.setLastPrice(Price::priceWithUsd("21", "150"));
    MarketQuote withOpen = plain;
    withOpen.setOpenPrice(Price::priceWithUsd("20", "140"));

    model.setRecords({{"okcoin", plain}});
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setRecords({{"okcoin", withOpen}});
    QCOMPARE(reset.count(), 1);
    QCOMPARE(model.columnCount(), 8);
    QCOMPARE(model.cellText(1, MarketTableModel::ChangeColumn), "+5.0%");
    model.setCurrency(DisplayCurrency::Cny);
    QCOMPARE(model.cellText(1, MarketTableModel::ChangeColumn), "+7.1%");
    QCOMPARE(changed.last().at(1).toModelIndex(), model.index(1, MarketTableModel::ChangeColumn));

    // The same columns again: painted in place.
    model.setRecords({{"okcoin", withOpen}});
    QCOMPARE(reset.count(), 1);
    model.setRecords({{"okcoin", plain}});
    QCOMPARE(reset.count(), 2);
    QCOMPARE(model.columnCount(), 7);
}

void TestMarketTableModel::decimalsForPricesNotVolume()
{
    QTemporaryDir dir;
    SettingsStore store(dir.filePath("settings.json"));
    store.setValue(SettingsKeys::Markets, QVariantMap{{"btc", QStringList{"okcoin"}}});
    store.setValue(SettingsKeys::DefaultCurrency, "USD");
    store.setValue(SettingsKeys::PriceDecimals, 2);
    MarketTableModel model(store);
    QAbstractItemModelTester tester(&model);

    MarketQuote market;
    market.setLastPrice(Price::priceWithUsd("71.379", "4341.96"));
    market.setBidPrice(Price::priceWithUsd("71.3", "1"));
    market.setAskPrice(Price::priceWithUsd(71.999, "1"));
    market.setHighPrice(Price::priceWithUsd("72", "1"));
    market.setLowPrice(Price::priceWithUsd("-0.5", "1"));
    market.setVolume("1234.56");
    model.setRecords({{"okcoin", market}});
    const QStringList twoPlaces{"71.37", "71.30", "71.99", "72.00", "-0.50", "1234"};
    for (int column = MarketTableModel::LastColumn; column <= MarketTableModel::VolumeColumn;
         ++column) {
        QCOMPARE(model.cellText(1, column), twoPlaces.at(column - 1));
    }

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setDecimals(PriceDecimals::automatic());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(model.cellText(1, MarketTableModel::LastColumn), "71.37");
    model.setCurrency(DisplayCurrency::Cny);
    QCOMPARE(model.cellText(1, MarketTableModel::LastColumn), "4341");
    model.setDecimals(PriceDecimals());
    QCOMPARE(model.cellText(1, MarketTableModel::LastColumn), "4341");
    QCOMPARE(model.cellText(1, MarketTableModel::VolumeColumn), "1234");
}

void TestMarketTableModel::documents_data()
{
    // A document and the currency; for BitStamp and OkCoin LTC, each row's
    // last price, its colour and its tool tip ("" for none).
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("currency");
    QTest::addColumn<QStringList>("lasts");
    QTest::addColumn<QStringList>("colors");
    QTest::addColumn<QStringList>("tips");
    const auto document = [](const QByteArray &bitstampCny, const QByteArray &members) {
        return R"({"time":"2026-12-18 09:30:00","tickers":[{"exchange_alias":"bitstamp",)"
               R"("last":{"usd":87412.5,"cny":)" +
               bitstampCny + R"(},"prev_last":{"usd":87412.5,"cny":)" + bitstampCny +
               R"(},"ask":{"usd":1,"cny":7}}])" + members + '}';
    };
    const QString grey = "#95a5a6";
    const QString white = "#ffffff";
    const QString noMarket = "服务器没有发送这个市场的数据";
    const QByteArray rate =
        R"(,"rate":{"usd_cny":7.0412,"date":"2026-12-17","age":34200,"stale":false})";
    const QByteArray staleRate =
        R"(,"rate":{"usd_cny":7.0412,"date":"2026-12-01","age":1416600,"stale":true})";

    QTest::newRow("the design's document")
        << document("615476.37", {}) << "CNY" << QStringList{"615476", "\u2014"}
        << QStringList{white, grey} << QStringList{"", noMarket};
    QTest::newRow("a rate: yuan prices name it")
        << document("615476.37", rate) << "CNY" << QStringList{"615476", "\u2014"}
        << QStringList{white, grey} << QStringList{"汇率 7.04 · 2026-12-17", noMarket};
    QTest::newRow("a rate: dollar prices do not")
        << document("615476.37", rate) << "USD" << QStringList{"87412", "\u2014"}
        << QStringList{white, grey} << QStringList{"", noMarket};
    // Two thirds of white, one of the ground (#444444).
    QTest::newRow("a stale rate: yuan prices dimmed")
        << document("615476.37", staleRate) << "CNY" << QStringList{"615476", "\u2014"}
        << QStringList{"#c0c0c0", grey} << QStringList{"汇率 7.04 · 2026-12-01(已过期)", noMarket};
    QTest::newRow("a stale rate: dollars are not")
        << document("615476.37", staleRate) << "USD" << QStringList{"87412", "\u2014"}
        << QStringList{white, grey} << QStringList{"", noMarket};
    QTest::newRow("no rate yet: no yuan price, and why")
        << document("null", R"(,"rate":null)") << "CNY" << QStringList{"\u2014", "\u2014"}
        << QStringList{grey, grey} << QStringList{"尚无美元兑人民币汇率", noMarket};
    QTest::newRow("no rate yet: dollars shown")
        << document("null", R"(,"rate":null)") << "USD" << QStringList{"87412", "\u2014"}
        << QStringList{white, grey} << QStringList{"", noMarket};
    QTest::newRow("markup in the rate's day shows as sent")
        << document("615476.37", R"(,"rate":{"usd_cny":7.0412,"date":"<b>x</b>","stale":false})")
        << "CNY" << QStringList{"615476", "\u2014"} << QStringList{white, grey}
        << QStringList{"<p style=\"white-space:pre\">汇率 7.04 · &lt;b&gt;x&lt;/b&gt;</p>",
                       noMarket};
    QTest::newRow("the design's document without a yuan price")
        << document("null", {}) << "CNY" << QStringList{"\u2014", "\u2014"}
        << QStringList{grey, grey} << QStringList{"服务器没有发送这个值", noMarket};
}

void TestMarketTableModel::documents()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, currency);
    QFETCH(QStringList, lasts);
    QFETCH(QStringList, colors);
    QFETCH(QStringList, tips);
    const std::optional<TickerSnapshot> snapshot = TickerClient::decodeTickerDocument(body);
    QVERIFY(snapshot);
    MarketTableModel model({"bitstamp"}, {"okcoin_ltc"}, *currencyFromCode(currency));
    QAbstractItemModelTester tester(&model);
    model.setRecords(snapshot->records);
    model.setRate(snapshot->rate);
    for (int row = 1; row <= 2; ++row) {
        const QModelIndex last = model.index(row, MarketTableModel::LastColumn);
        QCOMPARE(last.data().toString(), lasts.at(row - 1));
        QCOMPARE(last.data(Qt::ForegroundRole).value<QColor>().name(), colors.at(row - 1));
        QCOMPARE(last.data(Qt::ToolTipRole).toString(), tips.at(row - 1));
        QCOMPARE(last.data(Qt::ToolTipRole).isValid(), !tips.at(row - 1).isEmpty());
    }
    // The ask is a price like the last; the volume (not sent here) is none.
    QCOMPARE(model.isCellStale(1, MarketTableModel::AskColumn),
             currency == "CNY" && body.contains("\"stale\":true"));
    QVERIFY(!model.isCellStale(1, MarketTableModel::VolumeColumn));
    QCOMPARE(model.index(1, MarketTableModel::VolumeColumn).data(Qt::ToolTipRole).toString(),
             "服务器没有发送这个值");

    // A rate that comes later repaints in place.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setRate(std::nullopt);
    QCOMPARE(changed.count(), snapshot->rate ? 1 : 0);
    QCOMPARE(model.index(1, MarketTableModel::LastColumn).data(Qt::ToolTipRole).isValid(),
             lasts.first() == MarketTableModel::absentText());
}

QTEST_GUILESS_MAIN(TestMarketTableModel)
#include "TestMarketTableModel.moc"
