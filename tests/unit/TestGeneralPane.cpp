#include "market/MarketCatalogue.h"
#include "preferences/GeneralPane.h"
#include "preferences/LoginAutostart.h"
#include "settings/SettingsKeys.h"
#include "support/GeneralPaneFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <limits>

// The pane's boxes and fields as they load, and every control but the market
// check boxes (TestGeneralPaneMarketBoxes).
class TestGeneralPane : public GeneralPaneFixture
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void paneOperations();
    void checkBoxTitles();
    void exchangeColumnsLineUp_data();
    void exchangeColumnsLineUp();
    void load_data();
    void load();
    void statusBarItems();
    void switchCurrency_data();
    void switchCurrency();
    void changeStatusMarket_data();
    void changeStatusMarket();
    void interval_data();
    void interval();
    void intervalTypedKeyByKey();
    void relaunchIsAskedFor();
    void startAtLogin();
    void decimals_data();
    void decimals();
    void extraStatusMarkets();
};

void TestGeneralPane::initTestCase()
{
    openStore();
}

void TestGeneralPane::init()
{
    clearSettings();
}

void TestGeneralPane::cleanup()
{
    stopObserving();
}

void TestGeneralPane::paneOperations()
{
    GeneralPane pane(*m_store, m_notifier);
    QCOMPARE(pane.identifier(), "GeneralPreferences");
    QCOMPARE(pane.toolbarItemLabel(), "通用");
    QVERIFY(!pane.toolbarItemImage().isNull());
}

void TestGeneralPane::checkBoxTitles()
{
    GeneralPane pane(*m_store, m_notifier);
    const QList<std::pair<const char *, const char *>> outlets = {
        {"mtgoxBtn", "MtGox"},
        {"bitstampBtn", "BitStamp"},
        {"btcchinaBtn", "比特币中国"},
        {"btceBtn", "BTC-E"},
        {"goxbtcBtn", "GoxBTC"},
        {"bterBtn", "比特儿"},
        {"okcoinBtn", "OkCoin"},
        {"rmbtbBtn", "人盟比特币"},
        {"btc100Btn", "BTC100"},
        {"chbtcBtn", "中国比特币"},
        {"futureBtn", "796期货"},
        {"fxbtcBtn", "FxBTC"},
        {"huobiBtn", "火币"},
        {"btcigBtn", "BTCig"},
        {"btceLtcBtn", "BTC-E LTC"},
        {"okcoinLtcBtn", "OkCoin LTC"},
        {"fxbtcLtcBtn", "FxBTC LTC"},
        {"btc100LtcBtn", "BTC100 LTC"},
        {"bterLtcBtn", "比特儿 LTC"},
        {"btcBtn", "比特币"},
        {"ltcBtn", "莱特币"},
        {"startAtLoginBtn", "登录时启动"},
        {"krakenBtn", "Kraken"},
        {"krakenLtcBtn", "Kraken LTC"},
        {"coinbaseBtn", "Coinbase"},
        {"coinbaseLtcBtn", "Coinbase LTC"},
        {"binanceBtn", "Binance"},
        {"binanceLtcBtn", "Binance LTC"},
        {"trendBtn", "走势：表格中显示最近24小时，点击行情打开走势图"},
    };
    QCOMPARE(pane.findChildren<QCheckBox *>().size(), outlets.size());
    for (const auto &[outlet, title] : outlets) {
        auto *box = pane.findChild<QCheckBox *>(outlet);
        QVERIFY2(box, outlet);
        QCOMPARE(box->text(), QString::fromUtf8(title));
        QVERIFY(!box->isChecked());
    }
    auto *currency = pane.findChild<QComboBox *>("currencySwitch");
    QVERIFY(currency);
    QCOMPARE(currency->count(), 2);
    QCOMPARE(currency->itemText(0), "CNY");
    QCOMPARE(currency->itemText(1), "USD");
    QVERIFY(pane.findChild<QComboBox *>("statusBarAgent"));
}

void TestGeneralPane::exchangeColumnsLineUp_data()
{
    QTest::addColumn<int>("pointSize");

    QTest::newRow("default font") << 0;
    QTest::newRow("a larger font") << 15;
}

// The LTC boxes stand under the BTC boxes of the same column.
void TestGeneralPane::exchangeColumnsLineUp()
{
    QFETCH(int, pointSize);
    GeneralPane pane(*m_store, m_notifier);
    if (pointSize > 0) {
        QFont font = pane.font();
        font.setPointSize(pointSize);
        pane.setFont(font);
    }
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));

    const auto columnOf = [&pane](const char *outlet) {
        auto *box = pane.findChild<QCheckBox *>(outlet);
        return box ? box->mapTo(&pane, QPoint(0, 0)).x() : -1;
    };
    const QList<std::pair<const char *, const char *>> columns = {
        {"mtgoxBtn", "btceLtcBtn"},
        {"bitstampBtn", "okcoinLtcBtn"},
        {"btcchinaBtn", "fxbtcLtcBtn"},
        {"btceBtn", "btc100LtcBtn"},
    };
    for (const auto &[btc, ltc] : columns) {
        QCOMPARE(columnOf(ltc), columnOf(btc));
    }
    // Every box shows its whole title.
    for (QCheckBox *box : pane.findChildren<QCheckBox *>()) {
        QVERIFY2(box->width() >= box->sizeHint().width(), qPrintable(box->objectName()));
    }
}

void TestGeneralPane::load_data()
{
    QTest::addColumn<QVariant>("storedAgents");
    QTest::addColumn<QVariant>("currency");
    QTest::addColumn<QVariant>("statusAgent");
    QTest::addColumn<QStringList>("checked");
    QTest::addColumn<bool>("btcMaster");
    QTest::addColumn<bool>("ltcMaster");
    QTest::addColumn<QString>("currencyShown");
    QTest::addColumn<QString>("statusShown");

    QTest::newRow("nothing stored")
        << QVariant() << QVariant() << QVariant() << QStringList() << false << false << "CNY"
        << "";
    QTest::newRow("both coins") << markets(QStringList{"mtgox", "huobi"}, QStringList{"bter_ltc"})
                                << QVariant("USD") << QVariant("okcoin_ltc")
                                << QStringList{"MtGox", "火币", "比特儿 LTC"} << true << true
                                << "USD"
                                << "OkCoin LTC";
    QTest::newRow("empty ltc list")
        << markets(QStringList{"btc100"}, QStringList{}) << QVariant("CNY") << QVariant("btc100")
        << QStringList{"BTC100"} << true << false << "CNY"
        << "BTC100";
    QTest::newRow("unknown keys only count for the master")
        << markets(QStringList{"nonesuch"}, std::nullopt) << QVariant() << QVariant("nonesuch")
        << QStringList() << true << false << "CNY"
        << "";
    QTest::newRow("added markets")
        << markets(QStringList{"coinbase"}, QStringList{"kraken_ltc"}) << QVariant()
        << QVariant("binance") << QStringList{"Coinbase", "Kraken LTC"} << true << true << "CNY"
        << "Binance";
    QTest::newRow("markets not a dictionary")
        << QVariant("mtgox") << QVariant() << QVariant() << QStringList() << false << false << "CNY"
        << "";
}

void TestGeneralPane::load()
{
    QFETCH(QVariant, storedAgents);
    QFETCH(QVariant, currency);
    QFETCH(QVariant, statusAgent);
    SettingsStore &settings = *m_store;
    settings.setValue(SettingsKeys::Markets, storedAgents);
    settings.setValue(SettingsKeys::DefaultCurrency, currency);
    settings.setValue(SettingsKeys::StatusMarket, statusAgent);
    settings.synchronize();
    observeAll();

    auto pane = loadedPane();

    QFETCH(QStringList, checked);
    checked.sort();
    QCOMPARE(checkedTitles(*pane), checked);
    QTEST(pane->findChild<QCheckBox *>("btcBtn")->isChecked(), "btcMaster");
    QTEST(pane->findChild<QCheckBox *>("ltcBtn")->isChecked(), "ltcMaster");
    QTEST(pane->findChild<QComboBox *>("currencySwitch")->currentText(), "currencyShown");
    QTEST(pane->findChild<QComboBox *>("statusBarAgent")->currentText(), "statusShown");
    QVERIFY(pane->findChild<QLineEdit *>("timerIntervalLabel")->isHidden());
    QVERIFY(pane->findChild<QLabel *>("timerLabel")->isHidden());
    // Loading writes nothing back and announces nothing.
    QCOMPARE(settings.value(SettingsKeys::Markets), storedAgents);
    QVERIFY(m_posted.isEmpty());
}

void TestGeneralPane::statusBarItems()
{
    auto pane = loadedPane();
    auto *popup = pane->findChild<QComboBox *>("statusBarAgent");
    QStringList titles;
    for (int i = 0; i < popup->count(); ++i) {
        titles.append(popup->itemText(i));
    }
    QCOMPARE(titles, QStringList{""} + MarketCatalogue::marketNames());
    QCOMPARE(popup->currentIndex(), 0);
    if (QFile::exists(":/statusItem")) {
        QVERIFY(!popup->itemIcon(0).isNull());
    }

    // Loading twice would add the items twice.
    pane->ensureLoaded();
    QCOMPARE(popup->count(), 26);
}

void TestGeneralPane::switchCurrency_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("currency");

    QTest::newRow("CNY to USD") << QVariant("CNY") << 1 << "USD";
    QTest::newRow("USD to CNY") << QVariant("USD") << 0 << "CNY";
    QTest::newRow("nothing stored, CNY") << QVariant() << 0 << "CNY";
}

void TestGeneralPane::switchCurrency()
{
    QFETCH(QVariant, stored);
    QFETCH(int, index);
    QFETCH(QString, currency);
    m_store->setValue(SettingsKeys::DefaultCurrency, stored);
    m_store->synchronize();
    auto pane = loadedPane();
    observeAll();

    auto *popup = pane->findChild<QComboBox *>("currencySwitch");
    popup->setCurrentIndex(index);
    Q_EMIT popup->activated(index);

    QCOMPARE(m_store->value(SettingsKeys::DefaultCurrency).toString(), currency);
    QCOMPARE(m_posted.size(), 1);
    QCOMPARE(m_posted.at(0).name, "currency");
    // Flushed before the change was announced.
    QCOMPARE(m_posted.at(0).disk.value(SettingsKeys::DefaultCurrency).toString(), currency);
}

void TestGeneralPane::decimals_data()
{
    QTest::addColumn<QVariant>("stored"); // invalid: nothing stored
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("choose");
    QTest::addColumn<QVariant>("written"); // as it reaches the file

    QTest::newRow("nothing stored shows 0; choose 2") << QVariant() << "0"
                                                      << "2" << QVariant(2.0);
    QTest::newRow("auto shown; choose 0") << QVariant("auto") << "自动"
                                          << "0" << QVariant(0.0);
    QTest::newRow("4 shown; choose auto") << QVariant(4) << "4"
                                          << "自动" << QVariant("auto");
    QTest::newRow("a count not offered shows none") << QVariant(3) << ""
                                                    << "1" << QVariant(1.0);
}

void TestGeneralPane::decimals()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, shown);
    QFETCH(QString, choose);
    QFETCH(QVariant, written);
    m_store->setValue(SettingsKeys::PriceDecimals, stored);
    QVERIFY(m_store->synchronize());
    auto pane = loadedPane();
    observeAll();

    auto *popup = pane->findChild<QComboBox *>("decimalsSwitch");
    QVERIFY(popup);
    QStringList items;
    for (int i = 0; i < popup->count(); ++i) {
        items << popup->itemText(i);
    }
    QCOMPARE(items, (QStringList{"0", "1", "2", "4", "自动"}));
    QCOMPARE(popup->currentText(), shown);
    // Loading writes nothing.
    QCOMPARE(storedOnDisk().value(SettingsKeys::PriceDecimals), stored);

    const int index = popup->findText(choose);
    popup->setCurrentIndex(index);
    Q_EMIT popup->activated(index);
    QCOMPARE(m_posted.size(), 1);
    QCOMPARE(m_posted.at(0).name, "decimals");
    // Flushed before the change was announced.
    QCOMPARE(m_posted.at(0).disk.value(SettingsKeys::PriceDecimals), written);
}

void TestGeneralPane::changeStatusMarket_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("a btc market") << QVariant() << "OkCoin" << QVariant("okcoin");
    QTest::newRow("an ltc market") << QVariant("huobi") << "比特儿 LTC" << QVariant("bter_ltc");
    QTest::newRow("an added market") << QVariant() << "Kraken" << QVariant("kraken");
    QTest::newRow("an added ltc market")
        << QVariant("okcoin") << "Coinbase LTC" << QVariant("coinbase_ltc");
    QTest::newRow("the blank item removes the key") << QVariant("huobi") << "" << QVariant();
    QTest::newRow("blank with nothing stored") << QVariant() << "" << QVariant();
}

void TestGeneralPane::changeStatusMarket()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, title);
    QFETCH(QVariant, expected);
    m_store->setValue(SettingsKeys::StatusMarket, stored);
    m_store->synchronize();
    auto pane = loadedPane();
    observeAll();

    auto *popup = pane->findChild<QComboBox *>("statusBarAgent");
    const int index = popup->findText(title);
    QVERIFY(index >= 0);
    popup->setCurrentIndex(index);
    Q_EMIT popup->activated(index);

    QCOMPARE(m_store->value(SettingsKeys::StatusMarket), expected);
    QCOMPARE(m_posted.size(), 1);
    QCOMPARE(m_posted.at(0).name, "trayMarket");
    QCOMPARE(m_posted.at(0).disk.value(SettingsKeys::StatusMarket), expected);
    QCOMPARE(m_posted.at(0).disk.contains(SettingsKeys::StatusMarket), expected.isValid());
}

void TestGeneralPane::interval_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariant>("after");
    QTest::addColumn<bool>("posts");

    const QVariant none;
    QTest::newRow("negative") << QVariant(20) << "-5" << QVariant(20) << false;
    QTest::newRow("negative fraction") << QVariant(20) << "-0.5" << QVariant(20) << false;
    QTest::newRow("equal to the stored number") << QVariant(20) << "20" << QVariant(20) << false;
    QTest::newRow("equal to a stored floating 20")
        << QVariant(20.0) << "20.0" << QVariant(20.0) << false;
    QTest::newRow("20.5 against 20 stores 20 again")
        << QVariant(20) << "20.5" << QVariant(qlonglong(20)) << true;
    QTest::newRow("2.9 gives 2") << QVariant(20) << "2.9" << QVariant(qlonglong(2)) << true;
    QTest::newRow("nothing stored") << none << "30" << QVariant(qlonglong(30)) << true;
    QTest::newRow("trailing text") << QVariant(20) << "45s" << QVariant(qlonglong(45)) << true;
    QTest::newRow("leading blanks") << QVariant(20) << "  15" << QVariant(qlonglong(15)) << true;
    QTest::newRow("huge saturates") << QVariant(20) << "99999999999999999999"
                                    << QVariant(qlonglong(std::numeric_limits<int>::max())) << true;
    QTest::newRow("below 1 stores nothing") << QVariant(20) << "0.5" << QVariant(20) << false;
    QTest::newRow("0 stores nothing") << QVariant(20) << "0" << QVariant(20) << false;
    QTest::newRow("empty field stores nothing") << QVariant(20) << "" << QVariant(20) << false;
    QTest::newRow("not a number stores nothing") << QVariant(20) << "abc" << QVariant(20) << false;
    QTest::newRow("no digit before the point stores nothing")
        << QVariant(20) << ".5e1" << QVariant(20) << false;
    QTest::newRow("0 with nothing stored") << none << "0" << none << false;
}

void TestGeneralPane::interval()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, text);
    QFETCH(QVariant, after);
    QFETCH(bool, posts);
    m_store->setValue(SettingsKeys::UserInterval, stored);
    m_store->synchronize();
    auto pane = loadedPane();
    observeAll();

    pane->findChild<QLineEdit *>("timerIntervalLabel")->setText(text);
    pane->intervalEdited();

    const QVariant now = m_store->value(SettingsKeys::UserInterval);
    // The store keeps JSON's numbers: compare values, not variant types.
    QCOMPARE(now.isValid(), after.isValid());
    QCOMPARE(now.toDouble(), after.toDouble());
    if (posts) {
        QCOMPARE(m_posted.size(), 1);
        QCOMPARE(m_posted.at(0).name, "interval");
        // On disk, a whole number, before the notification went out.
        const QVariant disk = m_posted.at(0).disk.value(SettingsKeys::UserInterval);
        QCOMPARE(disk.toDouble(), after.toDouble());
    } else {
        QCOMPARE(m_posted.size(), 0);
    }
}

void TestGeneralPane::intervalTypedKeyByKey()
{
    m_store->setValue(SettingsKeys::UserInterval, 20.0);
    auto pane = loadedPane();
    observeAll();
    auto *field = pane->findChild<QLineEdit *>("timerIntervalLabel");
    // "3" then "35" each store and announce; "35" again stores nothing.
    QTest::keyClicks(field, "35");
    Q_EMIT field->textEdited(field->text());
    QCOMPARE(field->text(), "35");
    QCOMPARE(m_store->value(SettingsKeys::UserInterval).toLongLong(), 35);
    QCOMPARE(m_posted.size(), 2);
    QCOMPARE(m_posted.at(0).disk.value(SettingsKeys::UserInterval).toLongLong(), 3);
    QCOMPARE(m_posted.at(1).disk.value(SettingsKeys::UserInterval).toLongLong(), 35);
}

// The pane only asks: the program relaunches itself (nothing here does).
void TestGeneralPane::relaunchIsAskedFor()
{
    auto pane = loadedPane();
    observeAll();
    pane->findChild<QPushButton *>("relaunchButton")->click();
    QCOMPARE(m_posted.size(), 1);
    QCOMPARE(m_posted.at(0).name, "relaunch");
}

// The box writes and removes the autostart entry, and a pane built afresh
// shows what the file says; the settings file is not touched.
void TestGeneralPane::startAtLogin()
{
    const QString entry = LoginAutostart().entryPath();
    QVERIFY(entry.startsWith(qEnvironmentVariable("XDG_CONFIG_HOME") + "/autostart/"));
    QFile::remove(entry);
    m_store->setValue(SettingsKeys::DefaultCurrency, "USD");
    QVERIFY(m_store->synchronize());
    const QByteArray settingsBefore = [] {
        QFile file(SettingsStore::standardFilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    observeAll();

    auto pane = loadedPane();
    auto *box = pane->findChild<QCheckBox *>("startAtLoginBtn");
    QVERIFY(!box->isChecked());
    box->click();
    QVERIFY(box->isChecked());
    QVERIFY(QFile::exists(entry));
    QVERIFY(loadedPane()->findChild<QCheckBox *>("startAtLoginBtn")->isChecked());

    box->click();
    QVERIFY(!box->isChecked());
    QVERIFY(!QFile::exists(entry));
    QVERIFY(!loadedPane()->findChild<QCheckBox *>("startAtLoginBtn")->isChecked());

    QFile file(SettingsStore::standardFilePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), settingsBefore);
    QVERIFY(m_posted.isEmpty());
}

void TestGeneralPane::extraStatusMarkets()
{
    auto pane = loadedPane();
    const QList<QComboBox *> &boxes = pane->extraStatusMarketBoxes();
    QCOMPARE(boxes.size(), 3);
    for (QComboBox *box : boxes) {
        QCOMPARE(box->currentText(), QString());
    }
    observeAll();
    const auto choose = [](QComboBox *box, const QString &title) {
        box->setCurrentIndex(box->findText(title));
        Q_EMIT box->activated(box->currentIndex());
    };
    // In the order of the boxes; a blank box and a repeat count for nothing.
    choose(boxes[2], "火币");
    choose(boxes[0], "OkCoin LTC");
    choose(boxes[1], "火币");
    QCOMPARE(m_store->value(SettingsKeys::ExtraStatusMarkets).toStringList(),
             QStringList({"okcoin_ltc", "huobi"}));
    QVERIFY(!m_posted.isEmpty());
    QCOMPARE(m_posted.last().name, "trayMarket");

    auto again = loadedPane();
    QCOMPARE(again->extraStatusMarketBoxes()[0]->currentText(), "OkCoin LTC");
    QCOMPARE(again->extraStatusMarketBoxes()[1]->currentText(), "火币");

    // All blank: the key goes, and the bar shows the design's single item.
    for (QComboBox *box : boxes) {
        choose(box, QString());
    }
    QVERIFY(!m_store->value(SettingsKeys::ExtraStatusMarkets).isValid());
}

QTEST_MAIN(TestGeneralPane)
#include "TestGeneralPane.moc"