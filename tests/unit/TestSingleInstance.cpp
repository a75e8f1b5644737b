/*
 * Tests the one-instance lock at two levels: SingleInstance objects competing for a lock file
 * inside this process, and the real program started twice on one runtime directory. QtTest calls
 * init() before each test function, giving it a new temporary directory. programEnvironment()
 * points child programs at that directory, so a lock left by one test is not met by the next. The
 * two-program tests wait for tarvex.lock to appear before going on, because until then the second
 * program could win the lock.
 */
#include "process/SingleInstance.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

class TestSingleInstance : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void lockPath();
    void secondLockWaitsThenGivesUp();
    void takesOverWhenReleased();
    void takesOverFromDeadOwner();
    void secondProgramSaysAlreadyRunning();
    void relaunchWaitsForOldInstance();
    void noDisplaySaysSoAndFails();

private:
    QProcessEnvironment programEnvironment() const;
    QProcess *startProgram();

    std::unique_ptr<QTemporaryDir> m_runtime;
};

void TestSingleInstance::init()
{
    // Assigning destroys the previous QTemporaryDir, which removes its directory and any lock
    // files in it.
    m_runtime = std::make_unique<QTemporaryDir>();
}

QProcessEnvironment TestSingleInstance::programEnvironment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", m_runtime->path());
    // Lets the graphical program start without a display. noDisplaySaysSoAndFails() takes this out
    // again.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", m_runtime->filePath("config"));
    // Nothing of the developer's session: no bus, no display.
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tarvex-test-bus");
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    return env;
}

QProcess *TestSingleInstance::startProgram()
{
    // Owned by the test object, so the process is still cleaned up when a failing check returns
    // early from a test.
    auto *process = new QProcess(this);
    process->setProcessEnvironment(programEnvironment());
    process->start(TARVEX_APP_PATH, {});
    return process;
}

void TestSingleInstance::lockPath()
{
    qputenv("XDG_RUNTIME_DIR", m_runtime->path().toUtf8());
    QCOMPARE(SingleInstance::defaultLockPath(), m_runtime->filePath("tarvex.lock"));
    // A directory that does not exist must lead to the fallback name with the user id, for example
    // tarvex-1000.lock for user 1000.
    qputenv("XDG_RUNTIME_DIR", "/nonexistent/dir");
    QVERIFY(SingleInstance::defaultLockPath().endsWith(
        QString("/tarvex-%1.lock").arg(quint64(::getuid()))));
    qunsetenv("XDG_RUNTIME_DIR");
}

void TestSingleInstance::secondLockWaitsThenGivesUp()
{
    const QString path = m_runtime->filePath("a.lock");
    SingleInstance first(path);
    QVERIFY(first.acquire(0ms));
    SingleInstance second(path);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!second.acquire(300ms));
    // 50 ms less than the requested wait, to allow for coarse timers. An acquire() that gave up at
    // once would fail here.
    QVERIFY(clock.elapsed() >= 250);
    QVERIFY(first.isAcquired());
}

void TestSingleInstance::takesOverWhenReleased()
{
    const QString path = m_runtime->filePath("b.lock");
    auto first = std::make_unique<SingleInstance>(path);
    QVERIFY(first->acquire(0ms));
    // Destroying the owner must release the lock, so the zero timeout below is enough.
    first.reset();
    SingleInstance second(path);
    QVERIFY(second.acquire(0ms));
}

void TestSingleInstance::takesOverFromDeadOwner()
{
    // A lock file left by a process that no longer runs.
    QProcess sh;
    sh.start("/bin/sh", {"-c", "exit 0"});
    QVERIFY(sh.waitForFinished());
    // processId() is 0 once the process has ended, and then 999999 is written instead.
    const qint64 deadPid = sh.processId() ? sh.processId() : 999999;
    const QString path = m_runtime->filePath("c.lock");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Process id, program name and host name, one per line. The host is this machine, as a process
    // id can be checked only where it was given out.
    file.write(QByteArray::number(deadPid) + "\ntarvex\n" + QSysInfo::machineHostName().toUtf8() +
               "\n");
    file.close();
    SingleInstance instance(path);
    QVERIFY(instance.acquire(2000ms));
}

void TestSingleInstance::secondProgramSaysAlreadyRunning()
{
    QProcess *first = startProgram();
    QVERIFY(first->waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_runtime->filePath("tarvex.lock")), 10000);

    QProcess second;
    second.setProcessEnvironment(programEnvironment());
    second.start(TARVEX_APP_PATH, {});
    QVERIFY(second.waitForFinished(20000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    // Finding another instance is a normal outcome, not a failure.
    QCOMPARE(second.exitCode(), 0);
    QVERIFY(second.readAllStandardError().contains("Tarvex is already running\n"));
    QCOMPARE(first->state(), QProcess::Running);

    first->terminate();
    QVERIFY(first->waitForFinished(10000));
}

void TestSingleInstance::relaunchWaitsForOldInstance()
{
    QProcess *old = startProgram();
    QVERIFY(old->waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_runtime->filePath("tarvex.lock")), 10000);

    QProcess *fresh = startProgram();
    QVERIFY(fresh->waitForStarted());
    // Keeps both programs alive together for a second, so the new one meets a lock that is still
    // held.
    QTest::qWait(1000);
    old->terminate();
    QVERIFY(old->waitForFinished(10000));

    // The new instance took over instead of giving up.
    QTest::qWait(6000);
    QCOMPARE(fresh->state(), QProcess::Running);
    QVERIFY(!fresh->readAllStandardError().contains("already running"));
    fresh->terminate();
    QVERIFY(fresh->waitForFinished(10000));
}

void TestSingleInstance::noDisplaySaysSoAndFails()
{
    QProcessEnvironment env = programEnvironment();
    // With offscreen left in place Qt would start happily without a display.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        env.remove(name);
    }
    QProcess process;
    process.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    process.start(TARVEX_APP_PATH, {});
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY(process.exitCode() != 0);
    const QByteArray err = process.readAllStandardError();
    QVERIFY2(err.contains("no display"), err.constData());
    QVERIFY(err.contains("tarvex-cli table --watch"));
    // The failed start must not leave a lock file behind.
    QVERIFY(!QFile::exists(m_runtime->filePath("tarvex.lock")));
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "TestSingleInstance.moc"
