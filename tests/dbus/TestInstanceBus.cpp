/*
 * Checks how a start finds and wakes an instance that is already running: an ask that is answered,
 * an ask with nobody there, and two real application processes. The published object answers from
 * this thread's event loop, so its caller has to be another process. The last case waits for the
 * first process to own its bus name before it starts the second.
 */
#include "process/InstanceBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// A second start brings the running instance forward over the session bus.
class TestInstanceBus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void askReachesThePublishedInstance()
    {
        InstanceBus running(QDBusConnection::sessionBus());
        QVERIFY(running.publish());
        QSignalSpy shown(&running, &InstanceBus::showPopoverRequested);

        // A blocking ask from this thread would wait for this thread: ask
        // from another process, as a second start does.
        QProcess asker;
        asker.start("dbus-send", {"--session", "--print-reply", "--dest=org.tarvex.Tarvex",
                                  "/org/tarvex/Tarvex", "org.tarvex.Tarvex.ShowPopover"});
        // This wait runs the event loop, which lets the object take the call and send the reply
        // that dbus-send waits for.
        QTRY_COMPARE(shown.count(), 1);
        QTRY_COMPARE(asker.state(), QProcess::NotRunning);
        QCOMPARE(asker.exitCode(), 0);
    }

    void askWithoutInstanceFailsQuickly()
    {
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!InstanceBus::askRunningInstance(QDBusConnection::sessionBus()));
        // Staying under the time-out shows that the ask failed on the bus's answer and did not
        // wait the limit out.
        QVERIFY(clock.elapsed() < InstanceBus::kAskTimeoutMs);
    }

    void secondStartOpensTheRunningPopover()
    {
        QTemporaryDir runtime;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        env.insert("XDG_CONFIG_HOME", runtime.filePath("config"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("TARVEX_BASE_URL", "http://127.0.0.1:9/");
        QProcess first;
        first.setProcessEnvironment(env);
        first.start(TARVEX_APP_PATH, {});
        QVERIFY(first.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(
            QDBusConnection::sessionBus().interface()->isServiceRegistered("org.tarvex.Tarvex"),
            10000);

        QProcess second;
        second.setProcessEnvironment(env);
        QElapsedTimer clock;
        clock.start();
        second.start(TARVEX_APP_PATH, {});
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(second.readAllStandardError().contains("its price table is open now"));
        // It asked instead of waiting out the relaunch's lock wait.
        QVERIFY(clock.elapsed() < 4000);
        // The second start must neither replace nor end the first one.
        QCOMPARE(first.state(), QProcess::Running);
        first.terminate();
        QVERIFY(first.waitForFinished(10000));
    }
};

QTEST_GUILESS_MAIN(TestInstanceBus)
#include "TestInstanceBus.moc"
