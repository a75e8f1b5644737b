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
    QTest::addColumn<QString>("baseUrl");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");

    const QString none;
    QTest::newRow("--help") << QStringList{"--help"} << true << none << 0 << "Usage: tarvex"
                            << none;
    QTest::newRow("-h without a display")
        << QStringList{"-h"} << false << none << 0 << "--version" << none;
    QTest::newRow("--version") << QStringList{"--version"} << true << none << 0 << "tarvex 1."
                               << none;
    QTest::newRow("unknown option")
        << QStringList{"--bogus"} << true << none << 2 << none << "tarvex: unknown option --bogus";
    QTest::newRow("--help names the unix domain socket form")
        << QStringList{"--help"} << true << none << 0 << "unix:/path/to/socket" << none;
    QTest::newRow("a relative socket path")
        << QStringList{} << true << "unix:tickerd.sock" << 2 << none
        << "tarvex: not an http:// address in $TARVEX_BASE_URL: unix:tickerd.sock";
    QTest::newRow("base URL that is no http address")
        << QStringList{} << true << "localhost:8642" << 2 << none
        << "tarvex: not an http:// address in $TARVEX_BASE_URL: localhost:8642";
    QTest::newRow("base URL without a host")
        << QStringList{} << true << "http:///tickers/" << 2 << none
        << "tarvex: not an http:// address in $TARVEX_BASE_URL: http:///tickers/";
    QTest::newRow("base URL of another scheme, same host and port")
        << QStringList{} << true << "ftp://127.0.0.1:8642/" << 2 << none
        << "tarvex: not an http:// address in $TARVEX_BASE_URL: ftp://127.0.0.1:8642/";
}

void TestTarvexOptions::options()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, display);
    QFETCH(QString, baseUrl);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);

    QTemporaryDir runtime;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    env.insert("XDG_CONFIG_HOME", runtime.filePath("config"));
    // A socket path that does not exist keeps the child off the session bus of whoever runs the
    // test.
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tarvex-test-bus");
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    // The copied system environment may already carry this variable, so it has to be removed, not
    // just left alone.
    if (baseUrl.isEmpty()) {
        env.remove("TARVEX_BASE_URL");
    } else {
        env.insert("TARVEX_BASE_URL", baseUrl);
    }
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
        // Reaps the killed child before QFAIL returns and the QProcess is destroyed.
        process.waitForFinished();
        QFAIL("tarvex kept running");
    }
    // Checked first because exitCode() means nothing after a crash.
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
