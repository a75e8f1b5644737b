#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The tray program's command line: help and version answer at once, with or
// without a display; a mistyped option is refused instead of starting the tray.
class TestTarvexOptions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void options_data();
    void options();
};

void TestTarvexOptions::options_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("display");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");

    QTest::newRow("--help") << QStringList{"--help"} << true << 0 << "Usage: tarvex"
                            << "";
    QTest::newRow("-h without a display") << QStringList{"-h"} << false << 0 << "--version"
                                          << "";
    QTest::newRow("--version") << QStringList{"--version"} << true << 0 << "tarvex 1."
                               << "";
    QTest::newRow("unknown option") << QStringList{"--bogus"} << true << 2 << ""
                                    << "tarvex: unknown option --bogus";
}

void TestTarvexOptions::options()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, display);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);

    QTemporaryDir runtime;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    env.insert("XDG_CONFIG_HOME", runtime.filePath("config"));
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tarvex-test-bus");
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    if (display) {
        env.insert("QT_QPA_PLATFORM", "offscreen");
    } else {
        env.remove("QT_QPA_PLATFORM");
    }
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(TARVEX_APP_PATH, arguments);
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
        QFAIL("tarvex kept running");
    }
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), exitCode);
    const QByteArray stdoutText = process.readAllStandardOutput();
    const QByteArray stderrText = process.readAllStandardError();
    QVERIFY2(stdoutText.contains(out.toUtf8()), stdoutText.constData());
    QVERIFY2(stderrText.contains(err.toUtf8()), stderrText.constData());
    // Nothing was started: no settings were written.
    QVERIFY(!QFile::exists(runtime.filePath("config/Tarvex/settings.json")));
}

QTEST_GUILESS_MAIN(TestTarvexOptions)
#include "TestTarvexOptions.moc"
