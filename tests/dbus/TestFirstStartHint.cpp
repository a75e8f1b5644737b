// The way to the tray market on a first start: the launch sequence on a settings
// folder of its own, the status item on a recording host, and the notifications
// on this private bus, where a stand-in server counts them.

#include "notifications/DesktopNotifier.h"
#include "refresh/MarketFeed.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsNotifier.h"
#include "settings/SettingsStore.h"
#include "startup/Launcher.h"
#include "statusbar/TrayPresenter.h"
#include "support/FakeStatusItemHost.h"
#include "support/StandInNotifications.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

const QString kHint = QStringLiteral("右键选择状态栏行情");

MarketQuote okcoinQuote()
{
    MarketQuote market;
    market.setLastPrice(Price::priceWithUsd("700", "4341"));
    market.setPreLastPrice(Price::priceWithUsd("700", "4341"));
    return market;
}

} // namespace

class TestFirstStartHint : public QObject
{
    Q_OBJECT

private:
    struct Seen
    {
        int notifications = 0;
        QString toolTip;
    };

    // One start of the program on `settingsPath`, with one snapshot in, until
    // its notifications have gone out; what reached the bus and the tray.
    Seen start(const QString &settingsPath)
    {
        const qsizetype before = m_server.calls.size();
        Seen seen;
        auto store = std::make_unique<SettingsStore>(settingsPath);
        SettingsNotifier notifier;
        TickerClient::SuccessCallback fetched;
        MarketFeed feed(*store,
                        [&fetched](TickerClient::SuccessCallback success,
                                   TickerClient::FailureCallback) { fetched = std::move(success); },
                        {});
        QPointer<FakeStatusItemHost> host;
        TrayPresenter manager(feed, notifier, [&host]() -> StatusItemPlacement {
            auto made = std::make_unique<FakeStatusItemHost>();
            host = made.get();
            return {std::move(made)};
        });
        DesktopNotifier notifications(QDBusConnection::sessionBus());
        {
            Launcher launcher(*store, notifier, feed, manager, notifications);
            launcher.launch();
            if (fetched) {
                fetched({{{"okcoin", okcoinQuote()}}, TickerValue("10:00:00")});
            }
            if (!notifications.waitForDeliveries()) {
                return {-1, {}};
            }
            seen.toolTip = host ? host->toolTip : QString();
        }
        // Written as the program writes at its end.
        store.reset();
        seen.notifications = int(m_server.calls.size() - before);
        return seen;
    }

    StandInNotifications m_server;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "needs a private session bus");
        QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(
            "org.freedesktop.Notifications"));
        QVERIFY(
            m_server.serve(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "stand-in")));
    }

    void firstStartSaysItOnce()
    {
        QTemporaryDir config;
        const QString path = config.filePath("Tarvex/settings.json");

        const Seen first = start(path);
        QCOMPARE(first.notifications, 1);
        const StandInNotifications::Call &call = m_server.calls.last();
        QCOMPARE(call.summary, QString("Tarvex"));
        QCOMPARE(call.body, kHint);
        QCOMPARE(first.toolTip, kHint);
        // The first start left its settings behind; no default was stored for the market.
        QVERIFY(QFile::exists(path));
        QVERIFY(!SettingsStore(path).value(SettingsKeys::StatusMarket).isValid());

        // The same folder again: the tool tip still says it, nothing pops up.
        const Seen second = start(path);
        QCOMPARE(second.notifications, 0);
        QCOMPARE(second.toolTip, kHint);
    }

    void silentOnceAMarketIsChosen()
    {
        QTemporaryDir config;
        const QString path = config.filePath("Tarvex/settings.json");
        {
            SettingsStore chosen(path);
            chosen.setValue(SettingsKeys::StatusMarket, "okcoin");
            QVERIFY(chosen.synchronize());
        }
        const Seen seen = start(path);
        QCOMPARE(seen.notifications, 0);
        QCOMPARE(seen.toolTip, QString("￥4341"));
    }
};

QTEST_MAIN(TestFirstStartHint)
#include "TestFirstStartHint.moc"
