// A desktop without a tray: the launch sequence on a settings folder of its
// own, the status item on a recording window host that finds no panel, and
// the notifications on this private bus, where a stand-in server counts them.

#include "notifications/DesktopNotifier.h"
#include "refresh/MarketFeed.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsNotifier.h"
#include "settings/SettingsStore.h"
#include "startup/Launcher.h"
#include "statusbar/MissingTrayNotice.h"
#include "statusbar/StatusItem.h"
#include "statusbar/TrayPresenter.h"
#include "support/FakeStatusItemHost.h"
#include "support/StandInNotifications.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

class TestMissingTrayNotice : public QObject
{
    Q_OBJECT

private:
    // One start of the program with the window host; `noPanel`: the desktop
    // had no panel for it. After the launch the item looks for a panel
    // `looks` times (counted in m_panelLooks), finding none. The
    // notifications that reached the bus.
    QList<StandInNotifications::Call> start(bool noPanel, int looks)
    {
        const qsizetype before = m_server.calls.size();
        QTemporaryDir config;
        // Not the first start, which has a word of its own.
        auto store = std::make_unique<SettingsStore>(config.filePath("Tarvex/settings.json"));
        store->setValue(SettingsKeys::StatusMarket, "okcoin");
        store->synchronize();
        store = std::make_unique<SettingsStore>(config.filePath("Tarvex/settings.json"));
        SettingsNotifier notifier;
        MarketFeed feed(*store, [](TickerClient::SuccessCallback, TickerClient::FailureCallback) {},
                        {});
        m_panelLooks = 0;
        TrayPresenter manager(feed, notifier, [this, noPanel]() -> StatusItemPlacement {
            StatusItemPlacement placement(std::make_unique<FakeStatusItemHost>(), [this] {
                ++m_panelLooks;
                return std::unique_ptr<StatusItemHost>();
            });
            placement.noPanel = noPanel;
            return placement;
        });
        DesktopNotifier notifications(QDBusConnection::sessionBus());
        Launcher launcher(*store, notifier, feed, manager, notifications);
        launcher.launch();
        for (int i = 0; i < looks; ++i) {
            manager.statusItem()->checkForPanel();
        }
        if (!notifications.waitForDeliveries()) {
            return {};
        }
        return m_server.calls.mid(before);
    }

    StandInNotifications m_server;
    int m_panelLooks = 0;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "needs a private session bus");
        QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(
            "org.freedesktop.Notifications"));
        QVERIFY(
            m_server.serve(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "stand-in")));
    }

    void cleanup() { qunsetenv("XDG_CURRENT_DESKTOP"); }

    void gnomeShell_data()
    {
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<bool>("gnomeShell");
        QTest::newRow("GNOME") << "GNOME" << true;
        QTest::newRow("Ubuntu") << "ubuntu:GNOME" << true;
        QTest::newRow("GNOME Classic") << "GNOME-Classic:GNOME" << true;
        QTest::newRow("lower case") << "gnome" << true;
        QTest::newRow("GNOME Flashback") << "GNOME-Flashback:GNOME" << false;
        QTest::newRow("KDE") << "KDE" << false;
        QTest::newRow("XFCE") << "XFCE" << false;
        QTest::newRow("sway") << "sway" << false;
        QTest::newRow("a name holding GNOME") << "NotGNOME" << false;
        QTest::newRow("unset") << "" << false;
    }

    void gnomeShell()
    {
        QFETCH(QString, desktop);
        QFETCH(bool, gnomeShell);
        QCOMPARE(MissingTrayNotice::isGnomeShell(desktop), gnomeShell);
        const QString text = MissingTrayNotice::text(desktop);
        QVERIFY(text.startsWith("桌面没有系统托盘"));
        QCOMPARE(text.contains("gnome-shell-extension-appindicator"), gnomeShell);
        QCOMPARE(MissingTrayNotice::logText(desktop).contains("gnome-shell-extension-appindicator"),
                 gnomeShell);
    }

    // Logged once and notified once, however often the item looks for a panel.
    void saidOncePerRun()
    {
        qputenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
        const QRegularExpression logged("no system tray.*gnome-shell-extension-appindicator");
        QTest::ignoreMessage(QtWarningMsg, logged);
        QTest::failOnWarning(QRegularExpression("no system tray"));
        const QList<StandInNotifications::Call> calls = start(true, 5);
        QCOMPARE(m_panelLooks, 5);
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().summary, QString("Tarvex"));
        QCOMPARE(calls.first().body, MissingTrayNotice::text("ubuntu:GNOME"));
        QVERIFY(calls.first().body.contains("gnome-shell-extension-appindicator"));
    }

    void noPackageOutsideGnome()
    {
        qputenv("XDG_CURRENT_DESKTOP", "sway");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no system tray"));
        const QList<StandInNotifications::Call> calls = start(true, 1);
        QCOMPARE(calls.size(), 1);
        QVERIFY(!calls.first().body.contains("appindicator"));
    }

    // In a panel, or in a window by choice: nothing to say.
    void silentWithAPanel()
    {
        QTest::failOnWarning(QRegularExpression("no system tray"));
        QCOMPARE(start(false, 2).size(), 0);
    }
};

QTEST_MAIN(TestMissingTrayNotice)
#include "TestMissingTrayNotice.moc"
