#include "events/NotificationCenter.h"
#include "events/NotificationNames.h"
#include "popover/TVXTrendViewController.h"
#include "presentation/MarketTableModel.h"
#include "refresh/TickerRefresh.h"
#include "settings/DefaultSettings.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsStore.h"
#include "statusbar/StatusItemPopup.h"
#include "statusbar/StatusMenu.h"
#include "statusbar/UIManager.h"
#include "support/FakeStatusItemHost.h"

#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QTimer>
#include <memory>

namespace {

TVXAgent ltcAgent()
{
    TVXAgent agent;
    agent.setLastPrice(TVXPrice::priceWithUsd("4.6", "27.8"));
    agent.setPreLastPrice(TVXPrice::priceWithUsd("4.7", "27.5"));
    return agent;
}

} // namespace

class TestUIManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void startInterval_data();
    void startInterval();
    void startFetchesOnceAndSchedules();
    void startLoadsBothImageSizes();
    void replacement_data();
    void replacement();
    void absentIntervalKeepsTimer();
    void snapshotReachesPopoverThenStatus();
    void refreshPriceReachesHost_data();
    void refreshPriceReachesHost();
    void timerDrivesFetches();
    void staleAfterThreeIntervals();
    void staleWhenTheServerSaysSo();
    void menuChoosesStatusMarket();
    void severalMarketsInTheBar_data();
    void severalMarketsInTheBar();
    void toolTipGivesDailyChange();
    void addedMarketsInTrayAndPopover();
    void toolTipSaysHowToChooseAMarket_data();
    void toolTipSaysHowToChooseAMarket();

private:
    std::unique_ptr<UIManager> makeManager();

    QTemporaryDir m_dir;
    std::unique_ptr<SettingsStore> m_store;
    std::unique_ptr<NotificationCenter> m_center;
    std::unique_ptr<TickerRefresh> m_refresh;
    int m_fetches = 0;
    TVXAPIClient::SuccessCallback m_lastCallback;
    // The host the status item was handed, as it records what it shows.
    QPointer<FakeStatusItemHost> m_host;
};

void TestUIManager::init()
{
    m_store = std::make_unique<SettingsStore>(m_dir.filePath("settings.json"));
    const QStringList keys = {SettingsKeys::DefaultCurrency, SettingsKeys::DefaultAgents,
                              SettingsKeys::DefaultStatusItemAgent, SettingsKeys::UserInterval,
                              SettingsKeys::PriceDecimals};
    for (const QString &key : keys) {
        m_store->removeValue(key);
    }
    DefaultSettings::registerDefaults(*m_store);
    m_center = std::make_unique<NotificationCenter>();
    m_fetches = 0;
    m_lastCallback = {};
    m_refresh = std::make_unique<TickerRefresh>(
        *m_store, *m_center,
        [this](TVXAPIClient::SuccessCallback success) {
            ++m_fetches;
            m_lastCallback = std::move(success);
        },
        AlertCheck::Deliver());
}

void TestUIManager::cleanup()
{
    m_refresh.reset();
    m_store.reset();
    QFile::remove(m_dir.filePath("settings.json"));
}

std::unique_ptr<UIManager> TestUIManager::makeManager()
{
    return std::make_unique<UIManager>(*m_refresh, [this]() -> StatusItemPlacement {
        auto host = std::make_unique<FakeStatusItemHost>();
        m_host = host.get();
        return {std::move(host)};
    });
}

void TestUIManager::startInterval_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("expectedMs");
    QTest::addColumn<QVariant>("storedAfter");
    QTest::newRow("absent: 20 is stored") << QVariant() << 20000 << QVariant(20.0);
    QTest::newRow("stored 60") << QVariant(60) << 60000 << QVariant(60);
    QTest::newRow("stored 7.5") << QVariant(7.5) << 7500 << QVariant(7.5);
    QTest::newRow("below 5 runs at 5") << QVariant(3) << 5000 << QVariant(3);
    QTest::newRow("0 runs at 5") << QVariant(0) << 5000 << QVariant(0);
    QTest::newRow("negative runs at 5") << QVariant(-10) << 5000 << QVariant(-10);
}

void TestUIManager::startInterval()
{
    QFETCH(QVariant, stored);
    QFETCH(int, expectedMs);
    QFETCH(QVariant, storedAfter);
    if (stored.isValid()) {
        m_store->setValue(SettingsKeys::UserInterval, stored);
    }
    auto manager = makeManager();
    manager->start();
    QVERIFY(manager->refreshTimer());
    QCOMPARE(manager->refreshTimer()->interval(), expectedMs);
    // The store keeps JSON's number shapes: compare by value.
    QCOMPARE(m_store->value(SettingsKeys::UserInterval).toDouble(), storedAfter.toDouble());
    if (!stored.isValid()) {
        // Flushed: a fresh store on the same file sees it.
        SettingsStore reread(m_store->filePath());
        QCOMPARE(reread.value(SettingsKeys::UserInterval).toDouble(), 20.0);
    }
}

void TestUIManager::startFetchesOnceAndSchedules()
{
    auto manager = makeManager();
    manager->start();
    QCOMPARE(m_fetches, 1);
    QVERIFY(manager->refreshTimer()->isActive());
    QVERIFY(!manager->refreshTimer()->isSingleShot());
    QCOMPARE(manager->refreshTimer()->timerType(), Qt::VeryCoarseTimer);
    QVERIFY(manager->trendVC());
    QVERIFY(manager->statusItemPopup());
    // No snapshot yet: no text, black.
    QVERIFY(manager->statusItemAgentPrice().isNull());
    QCOMPARE(manager->statusItemColor().name(), "#000000");
}

void TestUIManager::startLoadsBothImageSizes()
{
    auto manager = makeManager();
    manager->start();
    const StatusItemPopup *popup = manager->statusItemPopup();
    // Panels ask for 44 px icons on ordinary screens too: the 2x artwork must be there.
    QCOMPARE(popup->image().pixmap(QSize(22, 22), 2.0).size(), QSize(44, 44));
    QCOMPARE(popup->alternateImage().pixmap(QSize(22, 22), 2.0).size(), QSize(44, 44));
    QVERIFY(popup->image().cacheKey() != popup->alternateImage().cacheKey());
    QCOMPARE(popup->viewFrame().width(), StatusItemPopup::BaseWidth);
}

void TestUIManager::replacement_data()
{
    QTest::addColumn<QVariant>("newInterval");
    QTest::addColumn<int>("expectedMs");
    QTest::newRow("30") << QVariant(30) << 30000;
    QTest::newRow("below 5") << QVariant(1) << 5000;
    QTest::newRow("0") << QVariant(0) << 5000;
}

void TestUIManager::replacement()
{
    QFETCH(QVariant, newInterval);
    QFETCH(int, expectedMs);
    auto manager = makeManager();
    manager->start();
    m_store->setValue(SettingsKeys::UserInterval, newInterval);
    m_center->post(NotificationNames::SetTimerInterval);
    QVERIFY(manager->refreshTimer());
    QVERIFY(manager->refreshTimer()->isActive());
    QCOMPARE(manager->refreshTimer()->interval(), expectedMs);
    QCOMPARE(manager->refreshTimer()->timerType(), Qt::VeryCoarseTimer);
    // No fetch at once: the next one comes one new interval later.
    QCOMPARE(m_fetches, 1);
    QCOMPARE(manager->findChildren<QTimer *>(Qt::FindDirectChildrenOnly).size(), 1);
}

void TestUIManager::absentIntervalKeepsTimer()
{
    m_store->setValue(SettingsKeys::UserInterval, 60);
    auto manager = makeManager();
    manager->start();
    QTimer *timer = manager->refreshTimer();
    m_store->removeValue(SettingsKeys::UserInterval);
    manager->setTimerInterval();
    QCOMPARE(manager->refreshTimer(), timer);
    QCOMPARE(timer->interval(), 60000);
    QVERIFY(timer->isActive());
}

void TestUIManager::snapshotReachesPopoverThenStatus()
{
    m_store->setValue(SettingsKeys::DefaultStatusItemAgent, "okcoin_ltc");
    auto manager = makeManager();
    manager->start();
    QVERIFY(m_lastCallback);
    m_lastCallback({{"okcoin_ltc", ltcAgent()}}, TickerValue("2013-12-18 10:00:00"));
    TVXTrendViewController *vc = manager->trendVC();
    QCOMPARE(vc->data().size(), 1);
    QCOMPARE(vc->model()->rowCount(), 13);
    QCOMPARE(vc->updateTimeLabel()->text(), "最后更新于:2013-12-18 10:00:00");
    QCOMPARE(manager->statusItemAgent(), &vc->data().find("okcoin_ltc").value());
    QCOMPARE(manager->statusItemAgentPrice(), "￥27");
    QCOMPARE(manager->statusItemColor().name(), "#16a085");
}

void TestUIManager::refreshPriceReachesHost_data()
{
    // What changes in the settings before "KTVXNotificationRefreshPrice" is
    // posted, and what the status item's host then shows (null: the icon).
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("color");
    QTest::newRow("nothing") << QString() << QVariant() << "￥27"
                             << "#16a085";
    QTest::newRow("currency to dollars") << SettingsKeys::DefaultCurrency << QVariant("USD") << "$4"
                                         << "#16a085";
    QTest::newRow("currency unknown")
        << SettingsKeys::DefaultCurrency << QVariant("EUR") << QString() << "#16a085";
    QTest::newRow("two decimals") << SettingsKeys::PriceDecimals << QVariant(2) << "￥27.80"
                                  << "#16a085";
    QTest::newRow("auto decimals") << SettingsKeys::PriceDecimals << QVariant("auto") << "￥27.80"
                                   << "#16a085";
    QTest::newRow("status market removed")
        << SettingsKeys::DefaultStatusItemAgent << QVariant() << QString() << "#000000";
    QTest::newRow("status market without record")
        << SettingsKeys::DefaultStatusItemAgent << QVariant("huobi") << QString() << "#000000";
}

void TestUIManager::refreshPriceReachesHost()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(QString, text);
    QFETCH(QString, color);
    m_store->setValue(SettingsKeys::DefaultStatusItemAgent, "okcoin_ltc");
    auto manager = makeManager();
    manager->start();
    QVERIFY(m_host);
    m_lastCallback({{"okcoin_ltc", ltcAgent()}}, TickerValue());
    QCOMPARE(m_host->text, "￥27");

    if (!key.isNull()) {
        m_store->setValue(key, value);
    }
    m_host->text = "stale";
    m_center->post(NotificationNames::RefreshPrice);
    QCOMPARE(m_host->text, text);
    if (!text.isNull()) {
        QCOMPARE(m_host->color.name(), color);
    }
    QCOMPARE(manager->statusItemColor().name(), color);
    QCOMPARE(m_fetches, 1);
}

void TestUIManager::toolTipGivesDailyChange()
{
    m_store->setValue(SettingsKeys::DefaultStatusItemAgent, "okcoin_ltc");
    auto manager = makeManager();
    manager->start();
    QVERIFY(m_host);
    m_lastCallback({{"okcoin_ltc", ltcAgent()}}, TickerValue());
    QCOMPARE(m_host->toolTip, "￥27");

    TVXAgent withOpen = ltcAgent();
    withOpen.setOpenPrice(TVXPrice::priceWithUsd("4.5", "27.5"));
    m_lastCallback({{"okcoin_ltc", withOpen}}, TickerValue());
    QCOMPARE(m_host->text, "￥27");
    QCOMPARE(m_host->toolTip, "￥27  24h +1.0%");
    m_store->setValue(SettingsKeys::DefaultCurrency, "USD");
    m_center->post(NotificationNames::RefreshPrice);
    QCOMPARE(m_host->toolTip, "$4  24h +2.2%");
}

// An added market, once picked, is in the popover's table, the menu's market
// list, the tray and the several-markets label, like the design's.
void TestUIManager::addedMarketsInTrayAndPopover()
{
    m_store->setValue(
        SettingsKeys::DefaultAgents,
        QVariantMap{{"btc", QStringList{"kraken"}}, {"ltc", QStringList{"coinbase_ltc"}}});
    UIManager manager(*m_refresh, [this]() -> StatusItemPlacement {
        auto host = std::make_unique<FakeStatusItemHost>();
        host->labels = true;
        m_host = host.get();
        return {std::move(host)};
    });
    manager.start();
    TVXAgent kraken;
    kraken.setLastPrice(TVXPrice::priceWithUsd("30303.2", "213370.89"));
    TVXAgent coinbase;
    coinbase.setLastPrice(TVXPrice::priceWithUsd("82.61", "581.67"));
    m_lastCallback({{"kraken", kraken}, {"coinbase_ltc", coinbase}}, TickerValue());

    const MarketTableModel *table = manager.trendVC()->model();
    QCOMPARE(table->rowCount(), 3);
    QCOMPARE(table->cellText(1, 0), "Kraken");
    QCOMPARE(table->cellText(1, 1), "213370");
    QCOMPARE(table->cellText(2, 0), "Coinbase LTC");
    QCOMPARE(table->cellText(2, 1), "581");

    QStringList titles;
    QAction *krakenEntry = nullptr;
    for (QAction *action : manager.statusMenu()->marketMenu()->actions()) {
        titles << action->text();
        krakenEntry = action->text() == "Kraken" ? action : krakenEntry;
    }
    QCOMPARE(titles.mid(titles.size() - 6),
             QStringList(
                 {"Kraken", "Kraken LTC", "Coinbase", "Coinbase LTC", "Binance", "Binance LTC"}));
    QVERIFY(krakenEntry);
    krakenEntry->trigger();
    QCOMPARE(m_store->value(SettingsKeys::DefaultStatusItemAgent).toString(), "kraken");
    QCOMPARE(m_host->text, "￥213370");

    m_store->setValue(SettingsKeys::StatusItemExtraAgents, QStringList{"coinbase_ltc"});
    m_center->post(NotificationNames::RefreshPrice);
    QCOMPARE(m_host->text, "Kraken ￥213370 · Coinbase LTC ￥581");
}

void TestUIManager::toolTipSaysHowToChooseAMarket_data()
{
    // The stored tray market (invalid: none), whether a snapshot came in, and
    // the tool tip the host then shows.
    QTest::addColumn<QVariant>("market");
    QTest::addColumn<bool>("snapshot");
    QTest::addColumn<QString>("toolTip");
    const QString hint = "右键选择状态栏行情";
    QTest::newRow("no market, at start") << QVariant() << false << hint;
    QTest::newRow("no market, prices in") << QVariant() << true << hint;
    QTest::newRow("an empty market key") << QVariant("") << true << hint;
    QTest::newRow("a market, no price yet") << QVariant("okcoin_ltc") << false << "Tarvex";
    QTest::newRow("a market without a record") << QVariant("huobi") << true << "Tarvex";
    QTest::newRow("a market and its price") << QVariant("okcoin_ltc") << true << "￥27";
}

void TestUIManager::toolTipSaysHowToChooseAMarket()
{
    QFETCH(QVariant, market);
    QFETCH(bool, snapshot);
    QFETCH(QString, toolTip);
    if (market.isValid()) {
        m_store->setValue(SettingsKeys::DefaultStatusItemAgent, market);
    }
    auto manager = makeManager();
    manager->start();
    QVERIFY(m_host);
    if (snapshot) {
        m_lastCallback({{"okcoin_ltc", ltcAgent()}}, TickerValue());
    }
    QCOMPARE(m_host->toolTip, toolTip);
}

void TestUIManager::timerDrivesFetches()
{
    m_store->setValue(SettingsKeys::UserInterval, 1);
    auto manager = makeManager();
    manager->start();
    QSignalSpy ticks(manager->refreshTimer(), &QTimer::timeout);
    // One tick of the 5-second floor.
    QVERIFY(ticks.wait(8000));
    QCOMPARE(m_fetches, 2);
}

void TestUIManager::staleAfterThreeIntervals()
{
    m_store->setValue(SettingsKeys::DefaultStatusItemAgent, "okcoin_ltc");
    QDateTime now = QDateTime(QDate(2026, 12, 18), QTime(14, 0), QTimeZone::utc());
    auto manager = makeManager();
    manager->setClock([&now] { return now; });
    manager->start();
    m_lastCallback({{"okcoin_ltc", ltcAgent()}}, TickerValue("14:00"));
    QCOMPARE(m_host->text, "￥27");

    // Two failed refreshes are no news yet; the third interval without one is.
    for (int tick = 1; tick <= 2; ++tick) {
        now = now.addSecs(20);
        manager->refreshMarketData();
        QVERIFY(!manager->isStale());
    }
    now = now.addSecs(20);
    manager->refreshMarketData();
    QVERIFY(manager->isStale());
    QCOMPARE(m_host->text, "￥27?");
    QVERIFY(m_host->color != QColor(0x16, 0xA0, 0x85));
    QVERIFY(m_host->toolTip.contains("数据已过期"));
    QVERIFY(manager->trendVC()->updateTimeLabel()->text().contains("数据已过期（60秒）"));

    now = now.addSecs(20);
    m_lastCallback({{"okcoin_ltc", ltcAgent()}}, TickerValue("14:01"));
    QVERIFY(!manager->isStale());
    QCOMPARE(m_host->text, "￥27");
    QCOMPARE(m_host->color.name(), "#16a085");
    QCOMPARE(manager->trendVC()->updateTimeLabel()->text(), "最后更新于:14:01");
}

void TestUIManager::staleWhenTheServerSaysSo()
{
    m_store->setValue(SettingsKeys::DefaultStatusItemAgent, "okcoin_ltc");
    auto manager = makeManager();
    manager->start();
    TVXAgent old = ltcAgent();
    // Older than three 20-second intervals, and than two minutes.
    old.setAge(TickerValue(300));
    m_lastCallback({{"okcoin_ltc", old}}, TickerValue("14:00"));
    QVERIFY(manager->isStale());
    QCOMPARE(m_host->text, "￥27?");
    QVERIFY(manager->trendVC()->updateTimeLabel()->text().contains("数据已过期（5分钟）"));

    TVXAgent fresh = ltcAgent();
    fresh.setAge(TickerValue(8));
    m_lastCallback({{"okcoin_ltc", fresh}}, TickerValue("14:01"));
    QVERIFY(!manager->isStale());
    QCOMPARE(m_host->text, "￥27");
}

void TestUIManager::menuChoosesStatusMarket()
{
    auto manager = makeManager();
    manager->start();
    m_lastCallback({{"okcoin_ltc", ltcAgent()}}, TickerValue());
    QVERIFY(m_host->text.isNull());
    QMenu *markets = manager->statusMenu()->marketMenu();
    const auto entry = [markets](const QString &title) -> QAction * {
        for (QAction *action : markets->actions()) {
            if (action->text() == title) {
                return action;
            }
        }
        return nullptr;
    };
    QVERIFY(entry("无")->isChecked());
    QCOMPARE(m_host->toolTip, "右键选择状态栏行情");

    entry("OkCoin LTC")->trigger();
    QCOMPARE(m_store->value(SettingsKeys::DefaultStatusItemAgent).toString(), "okcoin_ltc");
    QCOMPARE(m_host->text, "￥27");
    QCOMPARE(m_host->toolTip, "￥27");

    // A choice made elsewhere (the General pane) shows when the menu opens.
    m_store->removeValue(SettingsKeys::DefaultStatusItemAgent);
    Q_EMIT markets->aboutToShow();
    QVERIFY(entry("无")->isChecked());
    entry("无")->trigger();
    QVERIFY(!m_store->value(SettingsKeys::DefaultStatusItemAgent).isValid());
    QVERIFY(m_host->text.isNull());
    QCOMPARE(m_host->toolTip, "右键选择状态栏行情");
}

void TestUIManager::severalMarketsInTheBar_data()
{
    QTest::addColumn<bool>("labels");
    QTest::addColumn<QString>("mainText");
    QTest::addColumn<QStringList>("extraTexts");
    QTest::addColumn<QList<int>>("runLengths");
    QTest::newRow("a label joins them")
        << true << "OkCoin LTC ￥27 · OkCoin ￥4341" << QStringList()
        << QList<int>{int(QString("OkCoin LTC ￥27 · ").size()),
                      int(QString("OkCoin ￥4341").size())};
    QTest::newRow("square slots: an icon each")
        << false << "￥27" << QStringList{"￥4341"} << QList<int>();
}

void TestUIManager::severalMarketsInTheBar()
{
    QFETCH(bool, labels);
    QFETCH(QString, mainText);
    QFETCH(QStringList, extraTexts);
    QFETCH(QList<int>, runLengths);
    m_store->setValue(SettingsKeys::DefaultStatusItemAgent, "okcoin_ltc");
    m_store->setValue(SettingsKeys::StatusItemExtraAgents, QStringList{"okcoin", "huobi"});
    QList<QPointer<FakeStatusItemHost>> extras;
    UIManager manager(
        *m_refresh,
        [this, labels]() -> StatusItemPlacement {
            auto host = std::make_unique<FakeStatusItemHost>();
            host->labels = labels;
            m_host = host.get();
            return {std::move(host)};
        },
        [&extras]() -> std::unique_ptr<StatusItemHost> {
            auto host = std::make_unique<FakeStatusItemHost>();
            extras << host.get();
            return host;
        });
    manager.start();
    TVXAgent okcoin;
    okcoin.setLastPrice(TVXPrice::priceWithUsd("712", "4341.9"));
    m_lastCallback({{"okcoin_ltc", ltcAgent()}, {"okcoin", okcoin}}, TickerValue());
    QCOMPARE(m_host->text, mainText);
    QStringList shown;
    for (const auto &host : std::as_const(extras)) {
        QVERIFY(host);
        shown << host->text;
    }
    QCOMPARE(shown, extraTexts);
    // Each part in its own trend's colour where the host draws the label:
    // LTC rose, and OkCoin has no previous reading (0, so it rose too).
    QList<int> lengths;
    for (const StatusColorRun &run : std::as_const(m_host->runs)) {
        lengths << run.length;
        QCOMPARE(run.color.name(), "#16a085");
    }
    QCOMPARE(lengths, runLengths);

    // Without extra markets: exactly the single item, and no extra icon left.
    m_store->removeValue(SettingsKeys::StatusItemExtraAgents);
    m_center->post(NotificationNames::RefreshPrice);
    QCOMPARE(m_host->text, "￥27");
    QVERIFY(m_host->runs.isEmpty());
    for (const auto &host : std::as_const(extras)) {
        QVERIFY(!host);
    }
}

QTEST_MAIN(TestUIManager)
#include "TestUIManager.moc"
