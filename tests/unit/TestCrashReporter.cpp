/*
 * Checks the crash reporter from the outside. One test runs API keys through the validator; the
 * other forks a child that starts the reporter and raises a fatal signal, while the parent
 * collects the child's stderr through a pipe. The parent reads to end of file first, then reaps
 * the child, and finally checks both the exit status and the report text.
 */
#include "process/CrashReporter.h"

#include <QTest>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

class TestCrashReporter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void apiKey_data();
    void apiKey();
    void reportOnFatalSignal_data();
    void reportOnFatalSignal();
};

void TestCrashReporter::apiKey_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("valid");
    QTest::newRow("40 hex") << QString(40, '0') << true;
    QTest::newRow("mixed case") << "0123456789abcdefABCDEF0123456789abcdef01" << true;
    QTest::newRow("39") << QString(39, 'a') << false;
    QTest::newRow("41") << QString(41, 'a') << false;
    QTest::newRow("not hex") << QString(39, 'a') + 'g' << false;
    // U+FF10 is a digit to QChar::isDigit() and brings the length to 40, so it takes a check for
    // ASCII hex digits to turn it down.
    QTest::newRow("full-width digit") << QString(39, 'a') + QChar(0xFF10) << false;
    QTest::newRow("empty") << QString() << false;
}

void TestCrashReporter::apiKey()
{
    QFETCH(QString, key);
    QFETCH(bool, valid);
    QCOMPARE(CrashReporter::isValidApiKey(key), valid);
}

void TestCrashReporter::reportOnFatalSignal_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("SIGSEGV") << int(SIGSEGV) << QByteArray("SIGSEGV (11)");
    QTest::newRow("SIGABRT") << int(SIGABRT) << QByteArray("SIGABRT (6)");
    QTest::newRow("SIGFPE") << int(SIGFPE) << QByteArray("SIGFPE (8)");
}

void TestCrashReporter::reportOnFatalSignal()
{
    QFETCH(int, signal);
    QFETCH(QByteArray, name);
    const QByteArray key = "c0ffee00c0ffee00c0ffee00c0ffee00c0ffee00";

    int fds[2];
    QCOMPARE(::pipe(fds), 0);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        ::dup2(fds[1], STDERR_FILENO);
        ::close(fds[0]);
        ::close(fds[1]);
        // Stderr already points at the pipe here, so what the reporter writes there reaches the
        // parent.
        CrashReporter::start(QString::fromLatin1(key));
        ::raise(signal);
        ::_exit(0);
    }
    ::close(fds[1]);
    QByteArray report;
    char buffer[4096];
    ssize_t n;
    // read() returns 0 only once the write ends are all closed, which is why the parent closed its
    // own copy above. Draining before waitpid() also keeps a child whose report is larger than the
    // pipe's buffer from blocking forever.
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) {
        report.append(buffer, n);
    }
    ::close(fds[0]);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);

    // The signal still ends the process, after the report.
    QVERIFY(WIFSIGNALED(status));
    QCOMPARE(WTERMSIG(status), signal);
    QVERIFY2(report.contains("Tarvex "), report.constData());
    QVERIFY2(report.contains("crashed: " + name), report.constData());
    QVERIFY(report.contains("Backtrace:\n"));
    QVERIFY(report.contains("End of crash report."));
    // At least a couple of frames, one of them this test's own code.
    QVERIFY2(report.count('\n') >= 5, report.constData());
    QVERIFY(!report.contains(key));
}

QTEST_GUILESS_MAIN(TestCrashReporter)
#include "TestCrashReporter.moc"
