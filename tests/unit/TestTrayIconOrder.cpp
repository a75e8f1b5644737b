#include "refresh/MarketFeed.h"
#include "settings/DefaultSettings.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsNotifier.h"
#include "settings/SettingsStore.h"
#include "statusbar/StatusItem.h"
#include "statusbar/TrayIconOrder.h"
#include "statusbar/TrayPresenter.h"
#include "support/FakeStatusItemHost.h"

#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <memory>

namespace {

// An XEmbed tray as trayer is one: each icon it is handed goes first (at the
// left), 24 px a slot, after some icon of another program.
class FakeTray
{
public:
    bool newcomersFirst = true;

    void dock(const StatusItemHost *icon)
    {
        m_icons.removeAll(icon);
        if (newcomersFirst) {
            m_icons.prepend(icon);
        } else {
            m_icons.append(icon);
        }
    }
    void undock(const StatusItemHost *icon) { m_icons.removeAll(icon); }
    QRect place(const StatusItemHost *icon) const
    {
        const qsizetype at = m_icons.indexOf(icon);
        return at < 0 ? QRect() : QRect(500 + 24 * int(at), 1, 24, 24);
    }

private:
    QList<const StatusItemHost *> m_icons;
};

class TrayIcon : public FakeStatusItemHost
{
public:
    explicit TrayIcon(FakeTray &tray)
        : m_tray(tray)
    {
        labels = false;
        m_tray.dock(this);
    }
    ~TrayIcon() override { m_tray.undock(this); }
    QRect placedRect() const override { return m_tray.place(this); }
    void dockAgain() override
    {
        ++docks;
        m_tray.dock(this);
    }
    int docks = 0;

private:
    FakeTray &m_tray;
};

MarketQuote quote(const char *usd, const char *cny)
{
    MarketQuote market;
    market.setLastPrice(Price::priceWithUsd(usd, cny));
    market.setPreLastPrice(Price::priceWithUsd(usd, cny));
    return market;
}

} // namespace

class TestTrayIconOrder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void redockSequence_data();
    void redockSequence();
    void iconsInTheSettingsOrder_data();
    void iconsInTheSettingsOrder();
};

void TestTrayIconOrder::redockSequence_data()
{
    QTest::addColumn<QList<QRect>>("placed");
    QTest::addColumn<QList<int>>("docked");
    QTest::addColumn<QList<int>>("sequence");
    const auto row = [](int x, int y = 1) { return QRect(x, y, 22, 22); };
    QTest::newRow("newest first (trayer)")
        << QList<QRect>{row(744), row(722), row(700)} << QList<int>{0, 1, 2} << QList<int>{2, 1, 0};
    QTest::newRow("in order already")
        << QList<QRect>{row(700), row(722), row(744)} << QList<int>{0, 1, 2} << QList<int>();
    QTest::newRow("newest last, one moved")
        << QList<QRect>{row(722), row(700), row(744)} << QList<int>{1, 0, 2} << QList<int>{0, 1, 2};
    QTest::newRow("a column, newest on top")
        << QList<QRect>{row(1, 100), row(1, 76)} << QList<int>{0, 1} << QList<int>{1, 0};
    QTest::newRow("not placed yet")
        << QList<QRect>{row(744), QRect(), row(700)} << QList<int>{0, 1, 2} << QList<int>();
    QTest::newRow("the newest amid the others: cannot tell")
        << QList<QRect>{row(744), row(700), row(722)} << QList<int>{0, 1, 2} << QList<int>();
    QTest::newRow("one icon") << QList<QRect>{row(744)} << QList<int>{0} << QList<int>();
}

void TestTrayIconOrder::redockSequence()
{
    QFETCH(QList<QRect>, placed);
    QFETCH(QList<int>, docked);
    QFETCH(QList<int>, sequence);
    QCOMPARE(TrayIconOrder::redockSequence(placed, docked), sequence);
}

void TestTrayIconOrder::iconsInTheSettingsOrder_data()
{
    QTest::addColumn<bool>("newcomersFirst");
    QTest::addColumn<int>("docks");
    QTest::newRow("tray puts newcomers first") << true << 1;
    QTest::newRow("tray puts newcomers last") << false << 0;
}

// Three markets in square slots: left to right as the setting lists them,
// each named with its price (decimals and all) in its tool tip, all drawn at
// the size of the longest price.
void TestTrayIconOrder::iconsInTheSettingsOrder()
{
    QFETCH(bool, newcomersFirst);
    QFETCH(int, docks);
    QTemporaryDir dir;
    SettingsStore store(dir.filePath("settings.json"));
    DefaultSettings::registerDefaults(store);
    store.setValue(SettingsKeys::DefaultCurrency, "USD");
    store.setValue(SettingsKeys::PriceDecimals, 2);
    store.setValue(SettingsKeys::StatusMarket, "okcoin_ltc");
    store.setValue(SettingsKeys::ExtraStatusMarkets, QStringList{"bitstamp", "btc_e_ltc"});
    SettingsNotifier notifier;
    TickerClient::SuccessCallback deliver;
    MarketFeed feed(
        store,
        [&deliver](TickerClient::SuccessCallback success, TickerClient::FailureCallback) {
            deliver = std::move(success);
        },
        AlertCheck::Deliver());
    FakeTray tray;
    tray.newcomersFirst = newcomersFirst;
    QList<QPointer<TrayIcon>> icons;
    TrayPresenter presenter(
        feed, notifier,
        [&]() -> StatusItemPlacement {
            auto icon = std::make_unique<TrayIcon>(tray);
            icons << icon.get();
            return {std::move(icon)};
        },
        [&]() -> std::unique_ptr<StatusItemHost> {
            auto icon = std::make_unique<TrayIcon>(tray);
            icons << icon.get();
            return icon;
        });
    presenter.start();
    feed.start();
    QVERIFY(deliver);
    deliver({{{"okcoin_ltc", quote("1.00", "7.2")},
              {"bitstamp", quote("714.30", "5140")},
              {"btc_e_ltc", quote("4.60", "33.1")}},
             TickerValue()});
    QCOMPARE(icons.size(), 3);

    QList<TrayIcon *> leftToRight;
    for (const auto &icon : std::as_const(icons)) {
        QVERIFY(icon);
        leftToRight << icon.data();
    }
    std::sort(leftToRight.begin(), leftToRight.end(),
              [](TrayIcon *a, TrayIcon *b) { return a->placedRect().x() < b->placedRect().x(); });
    QStringList texts;
    QStringList toolTips;
    int redocked = 0;
    for (TrayIcon *icon : std::as_const(leftToRight)) {
        texts << icon->text;
        toolTips << icon->toolTip;
        redocked = std::max(redocked, icon->docks);
    }
    QCOMPARE(texts, (QStringList{"$1.00", "$714.30", "$4.60"}));
    QCOMPARE(toolTips, (QStringList{"OkCoin LTC $1.00", "BitStamp $714.30", "BTC-E LTC $4.60"}));
    QCOMPARE(redocked, docks);
    // The main icon is the status item's, which the popover opens under.
    QCOMPARE(presenter.statusItem()->host(), static_cast<StatusItemHost *>(icons.first()));

    // Later refreshes leave the order alone.
    deliver({{{"okcoin_ltc", quote("1.01", "7.3")},
              {"bitstamp", quote("714.31", "5141")},
              {"btc_e_ltc", quote("4.61", "33.2")}},
             TickerValue()});
    for (const auto &icon : std::as_const(icons)) {
        QCOMPARE(icon->docks, docks);
    }
}

QTEST_MAIN(TestTrayIconOrder)
#include "TestTrayIconOrder.moc"
