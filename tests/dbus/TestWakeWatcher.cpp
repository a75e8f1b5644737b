#include "process/WakeWatcher.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QNetworkInformation>
#include <QSignalSpy>
#include <QTest>

// Waking from suspend asks for fresh prices; going to sleep does not. The
// private session bus stands in for the system bus, with logind's name taken
// by a second connection, as only logind's own signal may count.
class TestWakeWatcher : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void resumeWakesGoingToSleepDoesNot()
    {
        QDBusConnection login = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "login");
        QVERIFY(login.registerService("org.freedesktop.login1"));
        WakeWatcher watcher(QDBusConnection::sessionBus());
        QSignalSpy woke(&watcher, &WakeWatcher::wokeUp);

        const auto send = [](QDBusConnection &bus, bool sleeping) {
            QDBusMessage signal = QDBusMessage::createSignal(
                "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep");
            signal << sleeping;
            QVERIFY(bus.send(signal));
        };
        send(login, true);
        QTest::qWait(200);
        QCOMPARE(woke.count(), 0);
        send(login, false);
        QTRY_COMPARE(woke.count(), 1);

        // The same signal from anyone else is ignored.
        QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "other");
        send(other, false);
        QTest::qWait(200);
        QCOMPARE(woke.count(), 1);
        QDBusConnection::disconnectFromBus("login");
        QDBusConnection::disconnectFromBus("other");
    }

    // The network's backend is loaded only when asked (after a failed fetch).
    void networkWatchedOnlyOnceAsked()
    {
        WakeWatcher watcher(QDBusConnection::sessionBus());
        QVERIFY(!QNetworkInformation::instance());
        watcher.watchNetwork();
        watcher.watchNetwork();
        if (!QNetworkInformation::availableBackends().isEmpty()) {
            QVERIFY(QNetworkInformation::instance());
        }
    }
};

QTEST_GUILESS_MAIN(TestWakeWatcher)
#include "TestWakeWatcher.moc"
