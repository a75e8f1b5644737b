#include "popover/PopoverContent.h"
#include "preferences/PreferencesWindow.h"
#include "presentation/MarketTableModel.h"
#include "refresh/MarketFeed.h"
#include "settings/DefaultSettings.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsNotifier.h"
#include "settings/SettingsStore.h"
#include "statusbar/StatusItem.h"
#include "statusbar/StatusMenu.h"
#include "statusbar/TrayPresenter.h"
#include "support/FakeStatusItemHost.h"

#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QTimer>
#include <memory>

namespace {

MarketQuote ltcAgent()
{
    MarketQuote market;
    market.setLastPrice(Price::priceWithUsd("4.6", "27.8"));
    market.setPreLastPrice(Price::priceWithUsd("4.7", "27.5"));
    return market;
}

// The OkCoin LTC and OkCoin markets, the second with no previous reading.
TickerSnapshot ltcAndOkcoin()
{
    MarketQuote okcoin;
    okcoin.setLastPrice(Price::priceWithUsd("712", "4341.9"));
    return {{{"okcoin_ltc", ltcAgent()}, {"okcoin", okcoin}}, TickerValue()};
}

// Makes the extra markets' hosts, and lists them in `made`.
TrayPresenter::ExtraHostMaker extraHostsInto(QList<QPointer<FakeStatusItemHost>> *made)
{
    return [made]() -> std::unique_ptr<StatusItemHost> {
        auto host = std::make_unique<FakeStatusItemHost>();
        *made << host.get();
        return host;
    };
}

} // namespace

class TestTrayPresenter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void startFetchesOnceAndSchedules();
    void startLoadsBothImageSizes();
    void snapshotReachesPopoverThenStatus();
    void refreshPriceReachesHost_data();
    void refreshPriceReachesHost();
    void staleAfterThreeIntervals();
    void staleWhenTheServerSaysSo();
    void menuChoosesStatusMarket();
    void severalMarketsInTheBar_data();
    void severalMarketsInTheBar();
    void severalMarketsFollowTheItemIntoThePanel();
    void toolTipGivesDailyChange();
    void addedMarketsInTrayAndPopover();
    void preferencesFromMenuAndPopover();
    void toolTipSaysHowToChooseAMarket_data();
    void toolTipSaysHowToChooseAMarket();
    void popoverSaysWhyTheTableIsEmpty();

private:
    std::unique_ptr<TrayPresenter> makeManager();
    // As the launch does: the tray's views, then the feed's first fetch.
    void start(TrayPresenter &manager);
    // What the General pane or the menu says after storing `key`.
    void announce(const QString &key);

    QTemporaryDir m_dir;
    std::unique_ptr<SettingsStore> m_store;
    std::unique_ptr<SettingsNotifier> m_notifier;
    std::unique_ptr<MarketFeed> m_feed;
    int m_fetches = 0;
    TickerClient::SuccessCallback m_lastCallback;
    TickerClient::FailureCallback m_lastFailure;
    // The host the status item was handed, as it records what it shows.
    QPointer<FakeStatusItemHost> m_host;
};

void TestTrayPresenter::init()
{
    m_store = std::make_unique<SettingsStore>(m_dir.filePath("settings.json"));
    const QStringList keys = {SettingsKeys::DefaultCurrency, SettingsKeys::Markets,
                              SettingsKeys::StatusMarket, SettingsKeys::UserInterval,
                              SettingsKeys::PriceDecimals};
    for (const QString &key : keys) {
        m_store->removeValue(key);
    }
    DefaultSettings::registerDefaults(*m_store);
    m_notifier = std::make_unique<SettingsNotifier>();
    m_fetches = 0;
    m_lastCallback = {};
    m_lastFailure = {};
    m_feed = std::make_unique<MarketFeed>(
        *m_store,
        [this](TickerClient::SuccessCallback success, TickerClient::FailureCallback failure) {
            ++m_fetches;
            m_lastCallback = std::move(success);
            m_lastFailure = std::move(failure);
        },
        AlertCheck::Deliver());
}

void TestTrayPresenter::cleanup()
{
    m_feed.reset();
    m_store.reset();
    QFile::remove(m_dir.filePath("settings.json"));
}

std::unique_ptr<TrayPresenter> TestTrayPresenter::makeManager()
{
    return std::make_unique<TrayPresenter>(*m_feed, *m_notifier, [this]() -> StatusItemPlacement {
        auto host = std::make_unique<FakeStatusItemHost>();
        m_host = host.get();
        return {std::move(host)};
    });
}

void TestTrayPresenter::start(TrayPresenter &manager)
{
    manager.start();
    m_feed->start();
}

void TestTrayPresenter::announce(const QString &key)
{
    if (key == SettingsKeys::DefaultCurrency) {
        Q_EMIT m_notifier->currencyChanged();
    } else if (key == SettingsKeys::PriceDecimals) {
        Q_EMIT m_notifier->decimalsChanged();
    } else {
        Q_EMIT m_notifier->trayMarketChanged();
    }
}

void TestTrayPresenter::startFetchesOnceAndSchedules()
{
    auto manager = makeManager();
    start(*manager);
    QCOMPARE(m_fetches, 1);
    QVERIFY(m_feed->timer().isActive());
    QVERIFY(manager->popoverContent());
    QVERIFY(manager->statusItem());
    // No snapshot yet: no text, black.
    QVERIFY(manager->statusMarketPrice().isNull());
    QCOMPARE(manager->statusColor().name(), "#000000");
}

void TestTrayPresenter::startLoadsBothImageSizes()
{
    auto manager = makeManager();
    start(*manager);
    const StatusItem *popup = manager->statusItem();
    // Panels ask for 44 px icons on ordinary screens too: the 2x artwork must be there.
    QCOMPARE(popup->image().pixmap(QSize(22, 22), 2.0).size(), QSize(44, 44));
    QCOMPARE(popup->alternateImage().pixmap(QSize(22, 22), 2.0).size(), QSize(44, 44));
    QVERIFY(popup->image().cacheKey() != popup->alternateImage().cacheKey());
}

void TestTrayPresenter::snapshotReachesPopoverThenStatus()
{
    m_store->setValue(SettingsKeys::StatusMarket, "okcoin_ltc");
    auto manager = makeManager();
    start(*manager);
    QVERIFY(m_lastCallback);
    m_lastCallback({{{"okcoin_ltc", ltcAgent()}}, TickerValue("2013-12-18 10:00:00")});
    PopoverContent *vc = manager->popoverContent();
    QCOMPARE(m_feed->records().size(), 1);
    QCOMPARE(vc->model()->rowCount(), 13);
    QCOMPARE(vc->updateTimeLabel()->text(), "最后更新于:2013-12-18 10:00:00");
    QCOMPARE(manager->statusMarket(), &m_feed->records().find("okcoin_ltc").value());
    QCOMPARE(manager->statusMarketPrice(), "￥27");
    QCOMPARE(manager->statusColor().name(), "#16a085");
}

void TestTrayPresenter::refreshPriceReachesHost_data()
{
    // What changes in the settings before its change is announced, and what
    // the status item's host then shows (null: the icon).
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
        << SettingsKeys::StatusMarket << QVariant() << QString() << "#000000";
    QTest::newRow("status market without record")
        << SettingsKeys::StatusMarket << QVariant("huobi") << QString() << "#000000";
}

void TestTrayPresenter::refreshPriceReachesHost()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(QString, text);
    QFETCH(QString, color);
    m_store->setValue(SettingsKeys::StatusMarket, "okcoin_ltc");
    auto manager = makeManager();
    start(*manager);
    QVERIFY(m_host);
    m_lastCallback({{{"okcoin_ltc", ltcAgent()}}, TickerValue()});
    QCOMPARE(m_host->text, "￥27");

    if (!key.isNull()) {
        m_store->setValue(key, value);
    }
    m_host->text = "stale";
    announce(key);
    QCOMPARE(m_host->text, text);
    if (!text.isNull()) {
        QCOMPARE(m_host->color.name(), color);
    }
    QCOMPARE(manager->statusColor().name(), color);
    QCOMPARE(m_fetches, 1);
}

void TestTrayPresenter::toolTipGivesDailyChange()
{
    m_store->setValue(SettingsKeys::StatusMarket, "okcoin_ltc");
    auto manager = makeManager();
    start(*manager);
    QVERIFY(m_host);
    m_lastCallback({{{"okcoin_ltc", ltcAgent()}}, TickerValue()});
    QCOMPARE(m_host->toolTip, "￥27");

    MarketQuote withOpen = ltcAgent();
    withOpen.setOpenPrice(Price::priceWithUsd("4.5", "27.5"));
    m_lastCallback({{{"okcoin_ltc", withOpen}}, TickerValue()});
    QCOMPARE(m_host->text, "￥27");
    QCOMPARE(m_host->toolTip, "￥27  24h +1.0%");
    m_store->setValue(SettingsKeys::DefaultCurrency, "USD");
    Q_EMIT m_notifier->currencyChanged();
    QCOMPARE(m_host->toolTip, "$4  24h +2.2%");
}

// An added market, once picked, is in the popover's table, the menu's market
// list, the tray and the several-markets label, like the design's.
void TestTrayPresenter::addedMarketsInTrayAndPopover()
{
    m_store->setValue(SettingsKeys::Markets, QVariantMap{{"btc", QStringList{"kraken"}},
                                                         {"ltc", QStringList{"coinbase_ltc"}}});
    TrayPresenter manager(*m_feed, *m_notifier, [this]() -> StatusItemPlacement {
        auto host = std::make_unique<FakeStatusItemHost>();
        host->labels = true;
        m_host = host.get();
        return {std::move(host)};
    });
    start(manager);
    MarketQuote kraken;
    kraken.setLastPrice(Price::priceWithUsd("30303.2", "213370.89"));
    MarketQuote coinbase;
    coinbase.setLastPrice(Price::priceWithUsd("82.61", "581.67"));
    m_lastCallback({{{"kraken", kraken}, {"coinbase_ltc", coinbase}}, TickerValue()});

    const MarketTableModel *table = manager.popoverContent()->model();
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
    QCOMPARE(m_store->value(SettingsKeys::StatusMarket).toString(), "kraken");
    QCOMPARE(m_host->text, "￥213370");

    m_store->setValue(SettingsKeys::ExtraStatusMarkets, QStringList{"coinbase_ltc"});
    Q_EMIT m_notifier->trayMarketChanged();
    QCOMPARE(m_host->text, "Kraken ￥213370 · Coinbase LTC ￥581");
}

void TestTrayPresenter::toolTipSaysHowToChooseAMarket_data()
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

void TestTrayPresenter::toolTipSaysHowToChooseAMarket()
{
    QFETCH(QVariant, market);
    QFETCH(bool, snapshot);
    QFETCH(QString, toolTip);
    if (market.isValid()) {
        m_store->setValue(SettingsKeys::StatusMarket, market);
    }
    auto manager = makeManager();
    start(*manager);
    QVERIFY(m_host);
    if (snapshot) {
        m_lastCallback({{{"okcoin_ltc", ltcAgent()}}, TickerValue()});
    }
    QCOMPARE(m_host->toolTip, toolTip);
}

void TestTrayPresenter::staleAfterThreeIntervals()
{
    m_store->setValue(SettingsKeys::StatusMarket, "okcoin_ltc");
    QDateTime now = QDateTime(QDate(2026, 12, 18), QTime(14, 0), QTimeZone::utc());
    auto manager = makeManager();
    m_feed->setClock([&now] { return now; });
    start(*manager);
    m_lastCallback({{{"okcoin_ltc", ltcAgent()}}, TickerValue("14:00")});
    QCOMPARE(m_host->text, "￥27");

    // Two failed refreshes are no news yet; the third interval without one is.
    for (int tick = 1; tick <= 2; ++tick) {
        now = now.addSecs(20);
        m_feed->refresh();
        m_lastFailure({QStringLiteral("refused"), 0, std::nullopt});
        QVERIFY(!m_host->text.endsWith('?'));
    }
    // The third fetch goes out just inside the third interval, and its
    // failure comes back past it: that failure marks the prices old.
    now = now.addSecs(18);
    m_feed->refresh();
    QCOMPARE(m_host->text, "￥27");
    now = now.addSecs(2);
    m_lastFailure({QStringLiteral("refused"), 0, std::nullopt});
    QCOMPARE(m_host->text, "￥27?");
    QVERIFY(m_host->color != QColor(0x16, 0xA0, 0x85));
    QVERIFY(m_host->toolTip.contains("数据已过期"));
    QVERIFY(manager->popoverContent()->updateTimeLabel()->text().contains("数据已过期（60秒）"));

    now = now.addSecs(20);
    m_lastCallback({{{"okcoin_ltc", ltcAgent()}}, TickerValue("14:01")});
    QCOMPARE(m_host->text, "￥27");
    QCOMPARE(m_host->color.name(), "#16a085");
    QCOMPARE(manager->popoverContent()->updateTimeLabel()->text(), "最后更新于:14:01");
}

void TestTrayPresenter::staleWhenTheServerSaysSo()
{
    m_store->setValue(SettingsKeys::StatusMarket, "okcoin_ltc");
    auto manager = makeManager();
    start(*manager);
    MarketQuote old = ltcAgent();
    // Older than three 20-second intervals, and than two minutes.
    old.setAge(TickerValue(300));
    m_lastCallback({{{"okcoin_ltc", old}}, TickerValue("14:00")});
    QCOMPARE(m_host->text, "￥27?");
    QVERIFY(manager->popoverContent()->updateTimeLabel()->text().contains("数据已过期（5分钟）"));

    MarketQuote fresh = ltcAgent();
    fresh.setAge(TickerValue(8));
    m_lastCallback({{{"okcoin_ltc", fresh}}, TickerValue("14:01")});
    QCOMPARE(m_host->text, "￥27");
}

void TestTrayPresenter::menuChoosesStatusMarket()
{
    auto manager = makeManager();
    start(*manager);
    m_lastCallback({{{"okcoin_ltc", ltcAgent()}}, TickerValue()});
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
    QCOMPARE(m_store->value(SettingsKeys::StatusMarket).toString(), "okcoin_ltc");
    QCOMPARE(m_host->text, "￥27");
    QCOMPARE(m_host->toolTip, "￥27");

    // A choice made elsewhere (the General pane) shows when the menu opens.
    m_store->removeValue(SettingsKeys::StatusMarket);
    Q_EMIT markets->aboutToShow();
    QVERIFY(entry("无")->isChecked());
    entry("无")->trigger();
    QVERIFY(!m_store->value(SettingsKeys::StatusMarket).isValid());
    QVERIFY(m_host->text.isNull());
    QCOMPARE(m_host->toolTip, "右键选择状态栏行情");
}

void TestTrayPresenter::severalMarketsInTheBar_data()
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

void TestTrayPresenter::severalMarketsInTheBar()
{
    QFETCH(bool, labels);
    QFETCH(QString, mainText);
    QFETCH(QStringList, extraTexts);
    QFETCH(QList<int>, runLengths);
    m_store->setValue(SettingsKeys::StatusMarket, "okcoin_ltc");
    m_store->setValue(SettingsKeys::ExtraStatusMarkets, QStringList{"okcoin", "huobi"});
    QList<QPointer<FakeStatusItemHost>> extras;
    TrayPresenter manager(
        *m_feed, *m_notifier,
        [this, labels]() -> StatusItemPlacement {
            auto host = std::make_unique<FakeStatusItemHost>();
            host->labels = labels;
            m_host = host.get();
            return {std::move(host)};
        },
        extraHostsInto(&extras));
    start(manager);
    m_lastCallback(ltcAndOkcoin());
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
    m_store->removeValue(SettingsKeys::ExtraStatusMarkets);
    Q_EMIT m_notifier->trayMarketChanged();
    QCOMPARE(m_host->text, "￥27");
    QVERIFY(m_host->runs.isEmpty());
    for (const auto &host : std::as_const(extras)) {
        QVERIFY(!host);
    }
}

// Started in a window, which shows one label; the square tray that comes
// later gets an icon per market at once, not at the next refresh.
void TestTrayPresenter::severalMarketsFollowTheItemIntoThePanel()
{
    m_store->setValue(SettingsKeys::StatusMarket, "okcoin_ltc");
    m_store->setValue(SettingsKeys::ExtraStatusMarkets, QStringList{"okcoin"});
    QPointer<FakeStatusItemHost> tray;
    QList<QPointer<FakeStatusItemHost>> extras;
    TrayPresenter manager(
        *m_feed, *m_notifier,
        [this, &tray]() -> StatusItemPlacement {
            auto window = std::make_unique<FakeStatusItemHost>();
            m_host = window.get();
            return {std::move(window), [&tray]() -> std::unique_ptr<StatusItemHost> {
                        auto host = std::make_unique<FakeStatusItemHost>();
                        host->labels = false;
                        tray = host.get();
                        return host;
                    }};
        },
        extraHostsInto(&extras));
    start(manager);
    m_lastCallback(ltcAndOkcoin());
    QCOMPARE(m_host->text, "OkCoin LTC ￥27 · OkCoin ￥4341");
    QVERIFY(extras.isEmpty());

    QVERIFY(manager.statusItem()->checkForPanel());
    QVERIFY(tray);
    QCOMPARE(tray->text, "￥27");
    QCOMPARE(extras.size(), 1);
    QVERIFY(extras.first());
    QCOMPARE(extras.first()->text, "￥4341");
}

// The menu's 设置 and the popover's button open one and the same window.
void TestTrayPresenter::preferencesFromMenuAndPopover()
{
    auto manager = makeManager();
    start(*manager);
    QVERIFY(!manager->preferences());
    QAction *settings = manager->statusMenu()->menu()->actions().at(1);
    QCOMPARE(settings->text(), "设置");
    settings->trigger();
    PreferencesWindow *window = manager->preferences();
    QVERIFY(window);
    QVERIFY(window->window()->isVisible());
    window->window()->close();
    manager->popoverContent()->settingButton()->click();
    QCOMPARE(manager->preferences(), window);
    QVERIFY(window->window()->isVisible());
    window->window()->close();
}

void TestTrayPresenter::popoverSaysWhyTheTableIsEmpty()
{
    m_store->setValue(SettingsKeys::DefaultCurrency, "CNY");
    auto manager = makeManager();
    manager->setServerAddress(QUrl("http://user:secret@127.0.0.1:8642/"));
    manager->setStartHint("systemctl --user start tarvex-tickerd.socket");
    start(*manager);
    PopoverContent *content = manager->popoverContent();
    content->buildForm();
    const int markets = manager->popoverContent()->model()->marketCount();
    const int designHeight = PopoverContent::contentHeight(markets);
    // Before the first answer: nothing to explain yet.
    QCOMPARE(content->noteLines(), QStringList());
    QVERIFY(content->noteLabel()->isHidden());
    QCOMPARE(content->height(), designHeight);

    m_lastFailure({"Connection refused (http://127.0.0.1:8642/get_user_tickers)", 0, {}});
    const QStringList unreachable{"无法从 http://127.0.0.1:8642/ 取得行情:Connection refused "
                                  "(http://127.0.0.1:8642/get_user_tickers)",
                                  "systemctl --user start tarvex-tickerd.socket"};
    QCOMPARE(content->noteLines(), unreachable);
    QCOMPARE(content->noteLabel()->text(), unreachable.join('\n'));
    QVERIFY(!content->noteLabel()->isHidden());
    QVERIFY(content->height() > designHeight);

    // Prices in yuan at a known rate: the rate and its day, nothing else.
    TickerSnapshot snapshot{{{"okcoin_ltc", ltcAgent()}}, TickerValue("14:00")};
    snapshot.rate = UsdCnyRate{7.0412, "2026-12-17", 34200, false, false};
    m_feed->refresh();
    m_lastCallback(snapshot);
    QCOMPARE(content->noteLines(), QStringList{"汇率 7.04 · 2026-12-17"});
    QCOMPARE(content->model()->cellToolTip(10, MarketTableModel::LastColumn),
             "汇率 7.04 · 2026-12-17");
    // A market without a record is a row without numbers.
    QCOMPARE(content->model()->cellText(1, MarketTableModel::LastColumn),
             MarketTableModel::absentText());

    // In dollars the rate is not shown; the popover is the design's again.
    m_store->setValue(SettingsKeys::DefaultCurrency, "USD");
    announce(SettingsKeys::DefaultCurrency);
    QCOMPARE(content->noteLines(), QStringList());
    QVERIFY(content->noteLabel()->isHidden());
    QCOMPARE(content->height(), designHeight);
}

QTEST_MAIN(TestTrayPresenter)
#include "TestTrayPresenter.moc"
