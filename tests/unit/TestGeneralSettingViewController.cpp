#include "events/NotificationCenter.h"
#include "events/NotificationNames.h"
#include "market/TVXData.h"
#include "preferences/GeneralSettingViewController.h"
#include "settings/LoginAutostart.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <limits>
#include <memory>

namespace {

// What the settings file holds right now.
QVariantMap storedOnDisk()
{
    QFile file(SettingsStore::standard().filePath());
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QJsonDocument::fromJson(file.readAll()).object().toVariantMap();
}

// A stored agents dictionary; a null list leaves its entry out.
QVariant agents(const std::optional<QStringList> &btc, const std::optional<QStringList> &ltc)
{
    QVariantMap map;
    if (btc) {
        map.insert("btc", QVariant(*btc).toList());
    }
    if (ltc) {
        map.insert("ltc", QVariant(*ltc).toList());
    }
    return map;
}

// The markets a master switched on picks: the design's of its coin.
QStringList btcKeys()
{
    QStringList keys;
    for (const QString &key : TVXData::designAgentKeys()) {
        if (!TVXData::isLitecoinKey(key)) {
            keys.append(key);
        }
    }
    return keys;
}

QStringList ltcKeys()
{
    QStringList keys;
    for (const QString &key : TVXData::designAgentKeys()) {
        if (TVXData::isLitecoinKey(key)) {
            keys.append(key);
        }
    }
    return keys;
}

QStringList namesOf(const QStringList &keys)
{
    QStringList names;
    for (const QString &key : keys) {
        names.append(TVXData::keyAgentDict().value(key));
    }
    return names;
}

struct Posted
{
    QString name;
    QVariantMap disk;
};

} // namespace

// An absent list is a null QVariant; a present one a QStringList.
using OptionalList = QVariant;

class TestGeneralSettingViewController : public QObject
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
    void masters_data();
    void masters();
    void singleBoxes_data();
    void singleBoxes();
    void clicksGoThroughChangeState();
    void checkBoxesPostNothing();
    void switchCurrency_data();
    void switchCurrency();
    void changeStatusItemAgent_data();
    void changeStatusItemAgent();
    void interval_data();
    void interval();
    void intervalTypedKeyByKey();
    void rebootObservedOncePerProcess();
    void startAtLogin();
    void decimals_data();
    void decimals();
    void extraStatusMarkets();
    void addedMarketsSection();

private:
    std::unique_ptr<GeneralSettingViewController> loadedPane();
    void observeAll();
    static void compareList(const QVariantMap &dict, const QString &coin, const OptionalList &want);
    // The titles of the checked exchange boxes, sorted.
    static QStringList checkedTitles(GeneralSettingViewController &pane);

    // Loaded first and kept, so it is the one observing "TVXReboot".
    std::unique_ptr<GeneralSettingViewController> m_first;
    QList<Posted> m_posted;
};

void TestGeneralSettingViewController::initTestCase()
{
    init();
    m_first = std::make_unique<GeneralSettingViewController>();
    m_first->ensureLoaded();
}

void TestGeneralSettingViewController::init()
{
    SettingsStore &settings = SettingsStore::standard();
    for (const QString &key : {SettingsKeys::DefaultCurrency, SettingsKeys::DefaultAgents,
                               SettingsKeys::DefaultStatusItemAgent, SettingsKeys::UserInterval,
                               SettingsKeys::PriceDecimals, SettingsKeys::StatusItemExtraAgents}) {
        settings.removeValue(key);
    }
    QVERIFY(settings.synchronize());
    m_posted.clear();
}

void TestGeneralSettingViewController::cleanup()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

std::unique_ptr<GeneralSettingViewController> TestGeneralSettingViewController::loadedPane()
{
    auto pane = std::make_unique<GeneralSettingViewController>();
    pane->ensureLoaded();
    return pane;
}

void TestGeneralSettingViewController::observeAll()
{
    for (const QString &name :
         {NotificationNames::SwitchCurrency, NotificationNames::RefreshPrice,
          NotificationNames::SetTimerInterval, NotificationNames::InvalidNotify,
          NotificationNames::PriceDecimals}) {
        NotificationCenter::defaultCenter().addObserver(this, name, [this, name](const QVariant &) {
            m_posted.append({name, storedOnDisk()});
        });
    }
}

void TestGeneralSettingViewController::compareList(const QVariantMap &dict, const QString &coin,
                                                   const OptionalList &want)
{
    if (want.isNull()) {
        QVERIFY2(!dict.contains(coin), qPrintable(coin + " should be left out"));
    } else {
        QVERIFY2(dict.contains(coin), qPrintable(coin + " should be stored"));
        QCOMPARE(dict.value(coin).typeId(), QMetaType::QVariantList);
        QCOMPARE(dict.value(coin).toStringList(), want.toStringList());
    }
}

QStringList TestGeneralSettingViewController::checkedTitles(GeneralSettingViewController &pane)
{
    QStringList titles;
    for (const QString &name : TVXData::agentNames()) {
        const auto boxes = pane.findChildren<QCheckBox *>();
        for (QCheckBox *box : boxes) {
            if (box->text() == name && box->isChecked()) {
                titles.append(name);
            }
        }
    }
    titles.sort();
    return titles;
}

void TestGeneralSettingViewController::paneOperations()
{
    GeneralSettingViewController pane;
    QCOMPARE(pane.identifier(), "GeneralPreferences");
    QCOMPARE(pane.toolbarItemLabel(), "通用");
    QVERIFY(!pane.toolbarItemImage().isNull());
}

void TestGeneralSettingViewController::checkBoxTitles()
{
    GeneralSettingViewController pane;
    const QList<std::pair<const char *, const char *>> outlets = {
        {"mtgoxBtn", "MtGox"},         {"bitstampBtn", "BitStamp"},
        {"btcchinaBtn", "比特币中国"}, {"btceBtn", "BTC-E"},
        {"goxbtcBtn", "GoxBTC"},       {"bterBtn", "比特儿"},
        {"okcoinBtn", "OkCoin"},       {"rmbtbBtn", "人盟比特币"},
        {"btc100Btn", "BTC100"},       {"chbtcBtn", "中国比特币"},
        {"futureBtn", "796期货"},      {"fxbtcBtn", "FxBTC"},
        {"huobiBtn", "火币"},          {"btcigBtn", "BTCig"},
        {"btceLtcBtn", "BTC-E LTC"},   {"okcoinLtcBtn", "OkCoin LTC"},
        {"fxbtcLtcBtn", "FxBTC LTC"},  {"btc100LtcBtn", "BTC100 LTC"},
        {"bterLtcBtn", "比特儿 LTC"},  {"btcBtn", "比特币"},
        {"ltcBtn", "莱特币"},          {"startAtLoginBtn", "登录时启动"},
        {"krakenBtn", "Kraken"},       {"krakenLtcBtn", "Kraken LTC"},
        {"coinbaseBtn", "Coinbase"},   {"coinbaseLtcBtn", "Coinbase LTC"},
        {"binanceBtn", "Binance"},     {"binanceLtcBtn", "Binance LTC"},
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

void TestGeneralSettingViewController::exchangeColumnsLineUp_data()
{
    QTest::addColumn<int>("pointSize");

    QTest::newRow("default font") << 0;
    QTest::newRow("a larger font") << 15;
}

// The LTC boxes stand under the BTC boxes of the same column.
void TestGeneralSettingViewController::exchangeColumnsLineUp()
{
    QFETCH(int, pointSize);
    GeneralSettingViewController pane;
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

void TestGeneralSettingViewController::load_data()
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
    QTest::newRow("both coins") << agents(QStringList{"mtgox", "huobi"}, QStringList{"bter_ltc"})
                                << QVariant("USD") << QVariant("okcoin_ltc")
                                << QStringList{"MtGox", "火币", "比特儿 LTC"} << true << true
                                << "USD"
                                << "OkCoin LTC";
    QTest::newRow("empty ltc list")
        << agents(QStringList{"btc100"}, QStringList{}) << QVariant("CNY") << QVariant("btc100")
        << QStringList{"BTC100"} << true << false << "CNY"
        << "BTC100";
    QTest::newRow("unknown keys only count for the master")
        << agents(QStringList{"nonesuch"}, std::nullopt) << QVariant() << QVariant("nonesuch")
        << QStringList() << true << false << "CNY"
        << "";
    QTest::newRow("added markets")
        << agents(QStringList{"coinbase"}, QStringList{"kraken_ltc"}) << QVariant()
        << QVariant("binance") << QStringList{"Coinbase", "Kraken LTC"} << true << true << "CNY"
        << "Binance";
    QTest::newRow("agents not a dictionary")
        << QVariant("mtgox") << QVariant() << QVariant() << QStringList() << false << false << "CNY"
        << "";
}

void TestGeneralSettingViewController::load()
{
    QFETCH(QVariant, storedAgents);
    QFETCH(QVariant, currency);
    QFETCH(QVariant, statusAgent);
    SettingsStore &settings = SettingsStore::standard();
    settings.setValue(SettingsKeys::DefaultAgents, storedAgents);
    settings.setValue(SettingsKeys::DefaultCurrency, currency);
    settings.setValue(SettingsKeys::DefaultStatusItemAgent, statusAgent);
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
    QCOMPARE(settings.value(SettingsKeys::DefaultAgents), storedAgents);
    QVERIFY(m_posted.isEmpty());
}

void TestGeneralSettingViewController::statusBarItems()
{
    auto pane = loadedPane();
    auto *popup = pane->findChild<QComboBox *>("statusBarAgent");
    QStringList titles;
    for (int i = 0; i < popup->count(); ++i) {
        titles.append(popup->itemText(i));
    }
    QCOMPARE(titles, QStringList{""} + TVXData::agentNames());
    QCOMPARE(popup->currentIndex(), 0);
    if (QFile::exists(":/statusItem")) {
        QVERIFY(!popup->itemIcon(0).isNull());
    }

    // Loading twice would add the items twice.
    pane->ensureLoaded();
    QCOMPARE(popup->count(), 26);
}

void TestGeneralSettingViewController::masters_data()
{
    QTest::addColumn<QVariant>("storedAgents");
    QTest::addColumn<QString>("master");
    QTest::addColumn<bool>("on");
    QTest::addColumn<OptionalList>("btc");
    QTest::addColumn<OptionalList>("ltc");
    QTest::addColumn<QStringList>("checked");

    const QStringList btc = btcKeys();
    const QStringList ltc = ltcKeys();
    QCOMPARE(btc.size(), 14);
    QCOMPARE(ltc.size(), 5);

    QTest::newRow("btc on, nothing stored")
        << QVariant() << "btcBtn" << true << OptionalList(btc) << OptionalList() << namesOf(btc);
    QTest::newRow("btc on rebuilds in catalogue order, drops unknown keys")
        << agents(QStringList{"huobi", "nonesuch", "mtgox"}, QStringList{"okcoin_ltc"}) << "btcBtn"
        << true << OptionalList(btc) << OptionalList(QStringList{"okcoin_ltc"})
        << namesOf(btc) + QStringList{"OkCoin LTC"};
    QTest::newRow("btc off empties the list, unknown keys too")
        << agents(QStringList{"mtgox", "nonesuch"}, std::nullopt) << "btcBtn" << false
        << OptionalList(QStringList()) << OptionalList() << QStringList();
    QTest::newRow("btc off, absent list stays absent")
        << QVariant() << "btcBtn" << false << OptionalList() << OptionalList() << QStringList();
    QTest::newRow("ltc off stores an empty array")
        << agents(QStringList{"okcoin"}, QStringList{"btc_e_ltc", "bter_ltc"}) << "ltcBtn" << false
        << OptionalList(QStringList{"okcoin"}) << OptionalList(QStringList())
        << QStringList{"OkCoin"};
    QTest::newRow("btc on keeps a chosen added market, adds no other")
        << agents(QStringList{"kraken", "huobi"}, QStringList{"binance_ltc"}) << "btcBtn" << true
        << OptionalList(btc + QStringList{"kraken"}) << OptionalList(QStringList{"binance_ltc"})
        << namesOf(btc) + QStringList{"Kraken", "Binance LTC"};
    QTest::newRow("ltc off clears the added markets too")
        << agents(QStringList{"coinbase"}, QStringList{"coinbase_ltc", "okcoin_ltc"}) << "ltcBtn"
        << false << OptionalList(QStringList{"coinbase"}) << OptionalList(QStringList())
        << QStringList{"Coinbase"};
    QTest::newRow("ltc on creates the list")
        << agents(QStringList{"okcoin"}, std::nullopt) << "ltcBtn" << true
        << OptionalList(QStringList{"okcoin"}) << OptionalList(ltc)
        << QStringList{"OkCoin"} + namesOf(ltc);
}

void TestGeneralSettingViewController::masters()
{
    QFETCH(QVariant, storedAgents);
    QFETCH(QString, master);
    QFETCH(bool, on);
    QFETCH(OptionalList, btc);
    QFETCH(OptionalList, ltc);
    SettingsStore::standard().setValue(SettingsKeys::DefaultAgents, storedAgents);
    SettingsStore::standard().synchronize();
    auto pane = loadedPane();
    auto *masterBox = pane->findChild<QCheckBox *>(master);
    auto *otherMaster = pane->findChild<QCheckBox *>(master == "btcBtn" ? "ltcBtn" : "btcBtn");
    const bool otherBefore = otherMaster->isChecked();

    // The action sees the box already showing its new state.
    masterBox->setChecked(on);
    pane->changeState(masterBox);

    const QVariantMap disk = storedOnDisk().value(SettingsKeys::DefaultAgents).toMap();
    compareList(disk, "btc", btc);
    compareList(disk, "ltc", ltc);
    QFETCH(QStringList, checked);
    checked.sort();
    QCOMPARE(checkedTitles(*pane), checked);
    // A master click is the user's choice: not re-derived, the other left alone.
    QCOMPARE(masterBox->isChecked(), on);
    QCOMPARE(otherMaster->isChecked(), otherBefore);
}

void TestGeneralSettingViewController::singleBoxes_data()
{
    QTest::addColumn<QVariant>("storedAgents");
    QTest::addColumn<QString>("box");
    QTest::addColumn<bool>("on");
    QTest::addColumn<OptionalList>("btc");
    QTest::addColumn<OptionalList>("ltc");
    QTest::addColumn<bool>("btcMaster");
    QTest::addColumn<bool>("ltcMaster");

    QTest::newRow("on appends at the end")
        << agents(QStringList{"okcoin", "mtgox"}, QStringList{"bter_ltc"}) << "huobiBtn" << true
        << OptionalList(QStringList{"okcoin", "mtgox", "huobi"})
        << OptionalList(QStringList{"bter_ltc"}) << true << true;
    QTest::newRow("on creates the absent list and turns its master on")
        << agents(QStringList{"okcoin"}, std::nullopt) << "okcoinLtcBtn" << true
        << OptionalList(QStringList{"okcoin"}) << OptionalList(QStringList{"okcoin_ltc"}) << true
        << true;
    QTest::newRow("btc box without stored ltc leaves ltc out")
        << agents(QStringList{"mtgox"}, std::nullopt) << "bitstampBtn" << true
        << OptionalList(QStringList{"mtgox", "bitstamp"}) << OptionalList() << true << false;
    QTest::newRow("on into an empty list turns the master on")
        << agents(QStringList{}, QStringList{}) << "futureBtn" << true
        << OptionalList(QStringList{"796future"}) << OptionalList(QStringList()) << true << false;
    QTest::newRow("off removes every occurrence")
        << agents(QStringList{"mtgox", "okcoin", "mtgox"}, std::nullopt) << "mtgoxBtn" << false
        << OptionalList(QStringList{"okcoin"}) << OptionalList() << true << false;
    QTest::newRow("off of the last one stores an empty list and clears the master")
        << agents(QStringList{"huobi"}, QStringList{"bter_ltc"}) << "huobiBtn" << false
        << OptionalList(QStringList()) << OptionalList(QStringList{"bter_ltc"}) << false << true;
    QTest::newRow("off of the last ltc one")
        << agents(QStringList{"huobi"}, QStringList{"btc100_ltc"}) << "btc100LtcBtn" << false
        << OptionalList(QStringList{"huobi"}) << OptionalList(QStringList()) << true << false;
    QTest::newRow("an added market goes into its coin's list")
        << QVariant() << "krakenBtn" << true << OptionalList(QStringList{"kraken"})
        << OptionalList() << true << false;
    QTest::newRow("an added litecoin market beside the design's")
        << agents(std::nullopt, QStringList{"bter_ltc"}) << "binanceLtcBtn" << true
        << OptionalList() << OptionalList(QStringList{"bter_ltc", "binance_ltc"}) << false << true;
    QTest::newRow("off of an added market")
        << agents(QStringList{"coinbase"}, std::nullopt) << "coinbaseBtn" << false
        << OptionalList(QStringList()) << OptionalList() << false << false;
    QTest::newRow("off with an absent list keeps it absent")
        << QVariant() << "okcoinBtn" << false << OptionalList() << OptionalList() << false << false;
    QTest::newRow("unknown keys stay until a master click")
        << agents(QStringList{"nonesuch"}, QStringList{"gone_ltc"}) << "okcoinBtn" << true
        << OptionalList(QStringList{"nonesuch", "okcoin"}) << OptionalList(QStringList{"gone_ltc"})
        << true << true;
    QTest::newRow("unknown keys keep the master on")
        << agents(QStringList{"nonesuch", "chbtc"}, std::nullopt) << "chbtcBtn" << false
        << OptionalList(QStringList{"nonesuch"}) << OptionalList() << true << false;
}

void TestGeneralSettingViewController::singleBoxes()
{
    QFETCH(QVariant, storedAgents);
    QFETCH(QString, box);
    QFETCH(bool, on);
    QFETCH(OptionalList, btc);
    QFETCH(OptionalList, ltc);
    SettingsStore::standard().setValue(SettingsKeys::DefaultAgents, storedAgents);
    SettingsStore::standard().synchronize();
    auto pane = loadedPane();
    auto *checkBox = pane->findChild<QCheckBox *>(box);
    QVERIFY(checkBox);

    checkBox->setChecked(on);
    pane->changeState(checkBox);

    const QVariantMap disk = storedOnDisk().value(SettingsKeys::DefaultAgents).toMap();
    compareList(disk, "btc", btc);
    compareList(disk, "ltc", ltc);
    QCOMPARE(checkBox->isChecked(), on);
    QTEST(pane->findChild<QCheckBox *>("btcBtn")->isChecked(), "btcMaster");
    QTEST(pane->findChild<QCheckBox *>("ltcBtn")->isChecked(), "ltcMaster");
}

void TestGeneralSettingViewController::clicksGoThroughChangeState()
{
    auto pane = loadedPane();
    pane->findChild<QCheckBox *>("okcoinBtn")->click();
    pane->findChild<QCheckBox *>("huobiBtn")->click();
    pane->findChild<QCheckBox *>("okcoinBtn")->click();
    pane->findChild<QCheckBox *>("ltcBtn")->click();

    const QVariantMap disk = storedOnDisk().value(SettingsKeys::DefaultAgents).toMap();
    compareList(disk, "btc", QStringList{"huobi"});
    compareList(disk, "ltc", ltcKeys());
    QVERIFY(pane->findChild<QCheckBox *>("btcBtn")->isChecked());
    QVERIFY(pane->findChild<QCheckBox *>("bterLtcBtn")->isChecked());
}

void TestGeneralSettingViewController::checkBoxesPostNothing()
{
    SettingsStore::standard().setValue(SettingsKeys::DefaultAgents,
                                       agents(QStringList{"mtgox"}, QStringList{"okcoin_ltc"}));
    auto pane = loadedPane();
    observeAll();
    for (QCheckBox *box : pane->findChildren<QCheckBox *>()) {
        box->click();
        box->click();
    }
    QCOMPARE(m_posted.size(), 0);
}

void TestGeneralSettingViewController::switchCurrency_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("currency");

    QTest::newRow("CNY to USD") << QVariant("CNY") << 1 << "USD";
    QTest::newRow("USD to CNY") << QVariant("USD") << 0 << "CNY";
    QTest::newRow("nothing stored, CNY") << QVariant() << 0 << "CNY";
}

void TestGeneralSettingViewController::switchCurrency()
{
    QFETCH(QVariant, stored);
    QFETCH(int, index);
    QFETCH(QString, currency);
    SettingsStore::standard().setValue(SettingsKeys::DefaultCurrency, stored);
    SettingsStore::standard().synchronize();
    auto pane = loadedPane();
    observeAll();

    auto *popup = pane->findChild<QComboBox *>("currencySwitch");
    popup->setCurrentIndex(index);
    Q_EMIT popup->activated(index);

    QCOMPARE(SettingsStore::standard().value(SettingsKeys::DefaultCurrency).toString(), currency);
    QCOMPARE(m_posted.size(), 2);
    QCOMPARE(m_posted.at(0).name, NotificationNames::SwitchCurrency);
    QCOMPARE(m_posted.at(1).name, NotificationNames::RefreshPrice);
    // Flushed before the first notification went out.
    for (const Posted &posted : std::as_const(m_posted)) {
        QCOMPARE(posted.disk.value(SettingsKeys::DefaultCurrency).toString(), currency);
    }
}

void TestGeneralSettingViewController::decimals_data()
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

void TestGeneralSettingViewController::decimals()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, shown);
    QFETCH(QString, choose);
    QFETCH(QVariant, written);
    SettingsStore::standard().setValue(SettingsKeys::PriceDecimals, stored);
    QVERIFY(SettingsStore::standard().synchronize());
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
    QCOMPARE(m_posted.size(), 2);
    QCOMPARE(m_posted.at(0).name, NotificationNames::PriceDecimals);
    QCOMPARE(m_posted.at(1).name, NotificationNames::RefreshPrice);
    // Flushed before the first notification went out.
    QCOMPARE(m_posted.at(0).disk.value(SettingsKeys::PriceDecimals), written);
}

void TestGeneralSettingViewController::changeStatusItemAgent_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("a btc agent") << QVariant() << "OkCoin" << QVariant("okcoin");
    QTest::newRow("an ltc agent") << QVariant("huobi") << "比特儿 LTC" << QVariant("bter_ltc");
    QTest::newRow("an added market") << QVariant() << "Kraken" << QVariant("kraken");
    QTest::newRow("an added ltc market")
        << QVariant("okcoin") << "Coinbase LTC" << QVariant("coinbase_ltc");
    QTest::newRow("the blank item removes the key") << QVariant("huobi") << "" << QVariant();
    QTest::newRow("blank with nothing stored") << QVariant() << "" << QVariant();
}

void TestGeneralSettingViewController::changeStatusItemAgent()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, title);
    QFETCH(QVariant, expected);
    SettingsStore::standard().setValue(SettingsKeys::DefaultStatusItemAgent, stored);
    SettingsStore::standard().synchronize();
    auto pane = loadedPane();
    observeAll();

    auto *popup = pane->findChild<QComboBox *>("statusBarAgent");
    const int index = popup->findText(title);
    QVERIFY(index >= 0);
    popup->setCurrentIndex(index);
    Q_EMIT popup->activated(index);

    QCOMPARE(SettingsStore::standard().value(SettingsKeys::DefaultStatusItemAgent), expected);
    QCOMPARE(m_posted.size(), 1);
    QCOMPARE(m_posted.at(0).name, NotificationNames::RefreshPrice);
    QCOMPARE(m_posted.at(0).disk.value(SettingsKeys::DefaultStatusItemAgent), expected);
    QCOMPARE(m_posted.at(0).disk.contains(SettingsKeys::DefaultStatusItemAgent),
             expected.isValid());
}

void TestGeneralSettingViewController::interval_data()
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

void TestGeneralSettingViewController::interval()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, text);
    QFETCH(QVariant, after);
    QFETCH(bool, posts);
    SettingsStore::standard().setValue(SettingsKeys::UserInterval, stored);
    SettingsStore::standard().synchronize();
    auto pane = loadedPane();
    observeAll();

    pane->findChild<QLineEdit *>("timerIntervalLabel")->setText(text);
    pane->controlTextDidChange();

    const QVariant now = SettingsStore::standard().value(SettingsKeys::UserInterval);
    // The store keeps JSON's numbers: compare values, not variant types.
    QCOMPARE(now.isValid(), after.isValid());
    QCOMPARE(now.toDouble(), after.toDouble());
    if (posts) {
        QCOMPARE(m_posted.size(), 1);
        QCOMPARE(m_posted.at(0).name, NotificationNames::SetTimerInterval);
        // On disk, a whole number, before the notification went out.
        const QVariant disk = m_posted.at(0).disk.value(SettingsKeys::UserInterval);
        QCOMPARE(disk.toDouble(), after.toDouble());
    } else {
        QCOMPARE(m_posted.size(), 0);
    }
}

void TestGeneralSettingViewController::intervalTypedKeyByKey()
{
    SettingsStore::standard().setValue(SettingsKeys::UserInterval, 20.0);
    auto pane = loadedPane();
    observeAll();
    auto *field = pane->findChild<QLineEdit *>("timerIntervalLabel");
    // "3" then "35" each store and announce; "35" again stores nothing.
    QTest::keyClicks(field, "35");
    Q_EMIT field->textEdited(field->text());
    QCOMPARE(field->text(), "35");
    QCOMPARE(SettingsStore::standard().value(SettingsKeys::UserInterval).toLongLong(), 35);
    QCOMPARE(m_posted.size(), 2);
    QCOMPARE(m_posted.at(0).disk.value(SettingsKeys::UserInterval).toLongLong(), 3);
    QCOMPARE(m_posted.at(1).disk.value(SettingsKeys::UserInterval).toLongLong(), 35);
}

void TestGeneralSettingViewController::rebootObservedOncePerProcess()
{
    QCOMPARE(NotificationCenter::defaultCenter().observerCount(NotificationNames::Reboot), 1);
    auto second = loadedPane();
    auto third = loadedPane();
    QCOMPARE(NotificationCenter::defaultCenter().observerCount(NotificationNames::Reboot), 1);
    // Never post it here: it would relaunch this test program.
}

// The box writes and removes the autostart entry, and a pane built afresh
// shows what the file says; the settings file is not touched.
void TestGeneralSettingViewController::startAtLogin()
{
    const QString entry = LoginAutostart().entryPath();
    QVERIFY(entry.startsWith(qEnvironmentVariable("XDG_CONFIG_HOME") + "/autostart/"));
    QFile::remove(entry);
    SettingsStore::standard().setValue(SettingsKeys::DefaultCurrency, "USD");
    QVERIFY(SettingsStore::standard().synchronize());
    const QByteArray settingsBefore = [] {
        QFile file(SettingsStore::standard().filePath());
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

    QFile file(SettingsStore::standard().filePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), settingsBefore);
    QVERIFY(m_posted.isEmpty());
}

void TestGeneralSettingViewController::extraStatusMarkets()
{
    auto pane = loadedPane();
    const QList<QComboBox *> &boxes = pane->extraStatusBarAgents();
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
    QCOMPARE(SettingsStore::standard().value(SettingsKeys::StatusItemExtraAgents).toStringList(),
             QStringList({"okcoin_ltc", "huobi"}));
    QVERIFY(!m_posted.isEmpty());
    QCOMPARE(m_posted.last().name, NotificationNames::RefreshPrice);

    auto again = loadedPane();
    QCOMPARE(again->extraStatusBarAgents()[0]->currentText(), "OkCoin LTC");
    QCOMPARE(again->extraStatusBarAgents()[1]->currentText(), "火币");

    // All blank: the key goes, and the bar shows the design's single item.
    for (QComboBox *box : boxes) {
        choose(box, QString());
    }
    QVERIFY(!SettingsStore::standard().value(SettingsKeys::StatusItemExtraAgents).isValid());
}

// The added markets: a section of their own under the two coin groups, one
// row per coin; the design's groups keep their boxes.
void TestGeneralSettingViewController::addedMarketsSection()
{
    SettingsStore::standard().setValue(SettingsKeys::DefaultAgents,
                                       agents(QStringList{"okcoin"}, std::nullopt));
    SettingsStore::standard().synchronize();
    auto pane = loadedPane();
    pane->show();
    QVERIFY(QTest::qWaitForWindowExposed(pane.get()));

    auto *group = pane->findChild<QGroupBox *>("addedGroup");
    QVERIFY(group);
    QCOMPARE(group->title(), "更多行情");
    const auto top = [&pane](const char *name) {
        auto *widget = pane->findChild<QWidget *>(name);
        return widget ? widget->mapTo(pane.get(), QPoint(0, 0)) : QPoint(-1, -1);
    };
    QVERIFY(top("addedGroup").y() > top("ltcGroup").y() + 10);
    QVERIFY(top("relaunchButton").y() > top("addedGroup").y() + 10);
    QCOMPARE(pane->findChild<QGroupBox *>("btcGroup")->findChildren<QCheckBox *>().size(), 15);
    QCOMPARE(pane->findChild<QGroupBox *>("ltcGroup")->findChildren<QCheckBox *>().size(), 6);
    QStringList titles;
    for (const QCheckBox *box : group->findChildren<QCheckBox *>()) {
        titles.append(box->text());
        QVERIFY(!box->isChecked());
    }
    QCOMPARE(titles, QStringList({"Kraken", "Kraken LTC", "Coinbase", "Coinbase LTC", "Binance",
                                  "Binance LTC"}));
    for (const char *exchange : {"kraken", "coinbase", "binance"}) {
        const QByteArray btc = QByteArray(exchange) + "Btn";
        const QByteArray ltc = QByteArray(exchange) + "LtcBtn";
        QCOMPARE(top(ltc).x(), top(btc).x());
        QVERIFY(top(ltc).y() > top(btc).y());
    }
    QVERIFY(top("coinbaseBtn").x() > top("krakenBtn").x());
    QVERIFY(top("binanceBtn").x() > top("coinbaseBtn").x());

    // A click stores the market in its coin's list, after the others.
    pane->findChild<QCheckBox *>("binanceBtn")->click();
    pane->findChild<QCheckBox *>("krakenLtcBtn")->click();
    QVariantMap disk = storedOnDisk().value(SettingsKeys::DefaultAgents).toMap();
    compareList(disk, "btc", QStringList{"okcoin", "binance"});
    compareList(disk, "ltc", QStringList{"kraken_ltc"});
    QVERIFY(pane->findChild<QCheckBox *>("ltcBtn")->isChecked());

    // A pane built afresh shows them chosen.
    auto again = loadedPane();
    QVERIFY(again->findChild<QCheckBox *>("binanceBtn")->isChecked());
    QVERIFY(again->findChild<QCheckBox *>("krakenLtcBtn")->isChecked());
    QVERIFY(!again->findChild<QCheckBox *>("krakenBtn")->isChecked());

    // The boxes beside the status market offer them too.
    QComboBox *extra = again->extraStatusBarAgents().first();
    extra->setCurrentIndex(extra->findText("Coinbase LTC"));
    QVERIFY(extra->currentIndex() > 0);
    Q_EMIT extra->activated(extra->currentIndex());
    QCOMPARE(SettingsStore::standard().value(SettingsKeys::StatusItemExtraAgents).toStringList(),
             QStringList{"coinbase_ltc"});
}

QTEST_MAIN(TestGeneralSettingViewController)
#include "TestGeneralSettingViewController.moc"
