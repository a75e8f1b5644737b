#include "market/MarketCatalogue.h"
#include "preferences/GeneralPane.h"
#include "settings/SettingsKeys.h"
#include "support/GeneralPaneFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QTest>

namespace {

// The markets a master switched on picks: the design's of its coin.
QStringList btcKeys()
{
    QStringList keys;
    for (const QString &key : MarketCatalogue::designMarketKeys()) {
        if (!MarketCatalogue::isLitecoinKey(key)) {
            keys.append(key);
        }
    }
    return keys;
}

QStringList ltcKeys()
{
    QStringList keys;
    for (const QString &key : MarketCatalogue::designMarketKeys()) {
        if (MarketCatalogue::isLitecoinKey(key)) {
            keys.append(key);
        }
    }
    return keys;
}

QStringList namesOf(const QStringList &keys)
{
    QStringList names;
    for (const QString &key : keys) {
        names.append(MarketCatalogue::namesByKey().value(key));
    }
    return names;
}

} // namespace

// The market check boxes of the General pane: the two masters, the single
// boxes, and the section of added markets.
class TestGeneralPaneMarketBoxes : public GeneralPaneFixture
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void masters_data();
    void masters();
    void singleBoxes_data();
    void singleBoxes();
    void clicksGoThroughChangeState();
    void checkBoxesAnnounceTheMarkets();
    void addedMarketsSection();
};

void TestGeneralPaneMarketBoxes::initTestCase()
{
    openStore();
}

void TestGeneralPaneMarketBoxes::init()
{
    clearSettings();
}

void TestGeneralPaneMarketBoxes::cleanup()
{
    stopObserving();
}

void TestGeneralPaneMarketBoxes::masters_data()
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
        << markets(QStringList{"huobi", "nonesuch", "mtgox"}, QStringList{"okcoin_ltc"}) << "btcBtn"
        << true << OptionalList(btc) << OptionalList(QStringList{"okcoin_ltc"})
        << namesOf(btc) + QStringList{"OkCoin LTC"};
    QTest::newRow("btc off empties the list, unknown keys too")
        << markets(QStringList{"mtgox", "nonesuch"}, std::nullopt) << "btcBtn" << false
        << OptionalList(QStringList()) << OptionalList() << QStringList();
    QTest::newRow("btc off, absent list stays absent")
        << QVariant() << "btcBtn" << false << OptionalList() << OptionalList() << QStringList();
    QTest::newRow("ltc off stores an empty array")
        << markets(QStringList{"okcoin"}, QStringList{"btc_e_ltc", "bter_ltc"}) << "ltcBtn" << false
        << OptionalList(QStringList{"okcoin"}) << OptionalList(QStringList())
        << QStringList{"OkCoin"};
    QTest::newRow("btc on keeps a chosen added market, adds no other")
        << markets(QStringList{"kraken", "huobi"}, QStringList{"binance_ltc"}) << "btcBtn" << true
        << OptionalList(btc + QStringList{"kraken"}) << OptionalList(QStringList{"binance_ltc"})
        << namesOf(btc) + QStringList{"Kraken", "Binance LTC"};
    QTest::newRow("ltc off clears the added markets too")
        << markets(QStringList{"coinbase"}, QStringList{"coinbase_ltc", "okcoin_ltc"}) << "ltcBtn"
        << false << OptionalList(QStringList{"coinbase"}) << OptionalList(QStringList())
        << QStringList{"Coinbase"};
    QTest::newRow("ltc on creates the list")
        << markets(QStringList{"okcoin"}, std::nullopt) << "ltcBtn" << true
        << OptionalList(QStringList{"okcoin"}) << OptionalList(ltc)
        << QStringList{"OkCoin"} + namesOf(ltc);
}

void TestGeneralPaneMarketBoxes::masters()
{
    QFETCH(QVariant, storedAgents);
    QFETCH(QString, master);
    QFETCH(bool, on);
    QFETCH(OptionalList, btc);
    QFETCH(OptionalList, ltc);
    m_store->setValue(SettingsKeys::Markets, storedAgents);
    m_store->synchronize();
    auto pane = loadedPane();
    auto *masterBox = pane->findChild<QCheckBox *>(master);
    auto *otherMaster = pane->findChild<QCheckBox *>(master == "btcBtn" ? "ltcBtn" : "btcBtn");
    const bool otherBefore = otherMaster->isChecked();

    // The action sees the box already showing its new state.
    masterBox->setChecked(on);
    pane->changeState(masterBox);

    const QVariantMap disk = storedOnDisk().value(SettingsKeys::Markets).toMap();
    compareList(disk, "btc", btc);
    compareList(disk, "ltc", ltc);
    QFETCH(QStringList, checked);
    checked.sort();
    QCOMPARE(checkedTitles(*pane), checked);
    // A master click is the user's choice: not re-derived, the other left alone.
    QCOMPARE(masterBox->isChecked(), on);
    QCOMPARE(otherMaster->isChecked(), otherBefore);
}

void TestGeneralPaneMarketBoxes::singleBoxes_data()
{
    QTest::addColumn<QVariant>("storedAgents");
    QTest::addColumn<QString>("box");
    QTest::addColumn<bool>("on");
    QTest::addColumn<OptionalList>("btc");
    QTest::addColumn<OptionalList>("ltc");
    QTest::addColumn<bool>("btcMaster");
    QTest::addColumn<bool>("ltcMaster");

    QTest::newRow("on appends at the end")
        << markets(QStringList{"okcoin", "mtgox"}, QStringList{"bter_ltc"}) << "huobiBtn" << true
        << OptionalList(QStringList{"okcoin", "mtgox", "huobi"})
        << OptionalList(QStringList{"bter_ltc"}) << true << true;
    QTest::newRow("on creates the absent list and turns its master on")
        << markets(QStringList{"okcoin"}, std::nullopt) << "okcoinLtcBtn" << true
        << OptionalList(QStringList{"okcoin"}) << OptionalList(QStringList{"okcoin_ltc"}) << true
        << true;
    QTest::newRow("btc box without stored ltc leaves ltc out")
        << markets(QStringList{"mtgox"}, std::nullopt) << "bitstampBtn" << true
        << OptionalList(QStringList{"mtgox", "bitstamp"}) << OptionalList() << true << false;
    QTest::newRow("on into an empty list turns the master on")
        << markets(QStringList{}, QStringList{}) << "futureBtn" << true
        << OptionalList(QStringList{"796future"}) << OptionalList(QStringList()) << true << false;
    QTest::newRow("off removes every occurrence")
        << markets(QStringList{"mtgox", "okcoin", "mtgox"}, std::nullopt) << "mtgoxBtn" << false
        << OptionalList(QStringList{"okcoin"}) << OptionalList() << true << false;
    QTest::newRow("off of the last one stores an empty list and clears the master")
        << markets(QStringList{"huobi"}, QStringList{"bter_ltc"}) << "huobiBtn" << false
        << OptionalList(QStringList()) << OptionalList(QStringList{"bter_ltc"}) << false << true;
    QTest::newRow("off of the last ltc one")
        << markets(QStringList{"huobi"}, QStringList{"btc100_ltc"}) << "btc100LtcBtn" << false
        << OptionalList(QStringList{"huobi"}) << OptionalList(QStringList()) << true << false;
    QTest::newRow("an added market goes into its coin's list")
        << QVariant() << "krakenBtn" << true << OptionalList(QStringList{"kraken"})
        << OptionalList() << true << false;
    QTest::newRow("an added litecoin market beside the design's")
        << markets(std::nullopt, QStringList{"bter_ltc"}) << "binanceLtcBtn" << true
        << OptionalList() << OptionalList(QStringList{"bter_ltc", "binance_ltc"}) << false << true;
    QTest::newRow("off of an added market")
        << markets(QStringList{"coinbase"}, std::nullopt) << "coinbaseBtn" << false
        << OptionalList(QStringList()) << OptionalList() << false << false;
    QTest::newRow("off with an absent list keeps it absent")
        << QVariant() << "okcoinBtn" << false << OptionalList() << OptionalList() << false << false;
    QTest::newRow("unknown keys stay until a master click")
        << markets(QStringList{"nonesuch"}, QStringList{"gone_ltc"}) << "okcoinBtn" << true
        << OptionalList(QStringList{"nonesuch", "okcoin"}) << OptionalList(QStringList{"gone_ltc"})
        << true << true;
    QTest::newRow("unknown keys keep the master on")
        << markets(QStringList{"nonesuch", "chbtc"}, std::nullopt) << "chbtcBtn" << false
        << OptionalList(QStringList{"nonesuch"}) << OptionalList() << true << false;
}

void TestGeneralPaneMarketBoxes::singleBoxes()
{
    QFETCH(QVariant, storedAgents);
    QFETCH(QString, box);
    QFETCH(bool, on);
    QFETCH(OptionalList, btc);
    QFETCH(OptionalList, ltc);
    m_store->setValue(SettingsKeys::Markets, storedAgents);
    m_store->synchronize();
    auto pane = loadedPane();
    auto *checkBox = pane->findChild<QCheckBox *>(box);
    QVERIFY(checkBox);

    checkBox->setChecked(on);
    pane->changeState(checkBox);

    const QVariantMap disk = storedOnDisk().value(SettingsKeys::Markets).toMap();
    compareList(disk, "btc", btc);
    compareList(disk, "ltc", ltc);
    QCOMPARE(checkBox->isChecked(), on);
    QTEST(pane->findChild<QCheckBox *>("btcBtn")->isChecked(), "btcMaster");
    QTEST(pane->findChild<QCheckBox *>("ltcBtn")->isChecked(), "ltcMaster");
}

void TestGeneralPaneMarketBoxes::clicksGoThroughChangeState()
{
    auto pane = loadedPane();
    pane->findChild<QCheckBox *>("okcoinBtn")->click();
    pane->findChild<QCheckBox *>("huobiBtn")->click();
    pane->findChild<QCheckBox *>("okcoinBtn")->click();
    pane->findChild<QCheckBox *>("ltcBtn")->click();

    const QVariantMap disk = storedOnDisk().value(SettingsKeys::Markets).toMap();
    compareList(disk, "btc", QStringList{"huobi"});
    compareList(disk, "ltc", ltcKeys());
    QVERIFY(pane->findChild<QCheckBox *>("btcBtn")->isChecked());
    QVERIFY(pane->findChild<QCheckBox *>("bterLtcBtn")->isChecked());
}

// Each click stores the selection and says so; nothing else is announced.
void TestGeneralPaneMarketBoxes::checkBoxesAnnounceTheMarkets()
{
    m_store->setValue(SettingsKeys::Markets,
                      markets(QStringList{"mtgox"}, QStringList{"okcoin_ltc"}));
    auto pane = loadedPane();
    observeAll();
    int marketClicks = 0;
    for (QCheckBox *box : pane->findChildren<QCheckBox *>()) {
        box->click();
        box->click();
        // The autostart box writes its own file and tells nobody; the trend
        // box is no market.
        const bool market =
            box->objectName() != "startAtLoginBtn" && box->objectName() != "trendBtn";
        marketClicks += market ? 2 : 0;
        if (box->objectName() == "trendBtn") {
            QCOMPARE(m_posted.size(), marketClicks + 2);
            QCOMPARE(m_posted.takeLast().name, "trend");
            QCOMPARE(m_posted.takeLast().name, "trend");
        }
    }
    QCOMPARE(m_posted.size(), marketClicks);
    for (const Posted &posted : std::as_const(m_posted)) {
        QCOMPARE(posted.name, "markets");
    }
}

// The added markets: a section of their own under the two coin groups, one
// row per coin; the design's groups keep their boxes.
void TestGeneralPaneMarketBoxes::addedMarketsSection()
{
    m_store->setValue(SettingsKeys::Markets, markets(QStringList{"okcoin"}, std::nullopt));
    m_store->synchronize();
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
    QVariantMap disk = storedOnDisk().value(SettingsKeys::Markets).toMap();
    compareList(disk, "btc", QStringList{"okcoin", "binance"});
    compareList(disk, "ltc", QStringList{"kraken_ltc"});
    QVERIFY(pane->findChild<QCheckBox *>("ltcBtn")->isChecked());

    // A pane built afresh shows them chosen.
    auto again = loadedPane();
    QVERIFY(again->findChild<QCheckBox *>("binanceBtn")->isChecked());
    QVERIFY(again->findChild<QCheckBox *>("krakenLtcBtn")->isChecked());
    QVERIFY(!again->findChild<QCheckBox *>("krakenBtn")->isChecked());

    // The boxes beside the status market offer them too.
    QComboBox *extra = again->extraStatusMarketBoxes().first();
    extra->setCurrentIndex(extra->findText("Coinbase LTC"));
    QVERIFY(extra->currentIndex() > 0);
    Q_EMIT extra->activated(extra->currentIndex());
    QCOMPARE(m_store->value(SettingsKeys::ExtraStatusMarkets).toStringList(),
             QStringList{"coinbase_ltc"});
}
QTEST_MAIN(TestGeneralPaneMarketBoxes)
#include "TestGeneralPaneMarketBoxes.moc"
