// The way to the tray market on a first start: the launch sequence on a settings
// folder of its own, the status item on a recording host, and the notifications
// on this private bus, where a stand-in server counts them.

#include "events/NotificationCenter.h"
#include "notifications/UserNotificationCenter.h"
#include "refresh/TickerRefresh.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsStore.h"
#include "startup/AppDelegate.h"
#include "statusbar/UIManager.h"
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

TVXAgent okcoinAgent()
{
    TVXAgent agent;
    agent.setLastPrice(TVXPrice::priceWithUsd("700", "4341"));
    agent.setPreLastPrice(TVXPrice::priceWithUsd("700", "4341"));
    return agent;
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
        NotificationCenter center;
        TVXAPIClient::SuccessCallback fetched;
        TickerRefresh refresh(
            *store, center,
            [&fetched](TVXAPIClient::SuccessCallback success) { fetched = std::move(success); },
            {});
        QPointer<FakeStatusItemHost> host;
        UIManager manager(refresh, [&host]() -> StatusItemPlacement {
            auto made = std::make_unique<FakeStatusItemHost>();
            host = made.get();
            return {std::move(made)};
        });
        UserNotificationCenter notifications(QDBusConnection::sessionBus());
        {
            AppDelegate delegate(*store, manager, notifications);
            delegate.applicationDidFinishLaunching();
            if (fetched) {
                fetched({{"okcoin", okcoinAgent()}}, TickerValue("10:00:00"));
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
        QVERIFY(!SettingsStore(path).value(SettingsKeys::DefaultStatusItemAgent).isValid());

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
            chosen.setValue(SettingsKeys::DefaultStatusItemAgent, "okcoin");
            QVERIFY(chosen.synchronize());
        }
        const Seen seen = start(path);
        QCOMPARE(seen.notifications, 0);
        QCOMPARE(seen.toolTip, QString("￥4341"));
    }
};

QTEST_MAIN(TestFirstStartHint)
#include "TestFirstStartHint.moc"
