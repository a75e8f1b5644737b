/*
 * Checks that the program can restart itself through /bin/sh without the shell interpreting its
 * path or arguments. The first tests compare the command that is built, then run it against a
 * small script in an awkwardly named directory. The last one runs a copy of this executable, which
 * main() sends into the old role; that process relaunches itself, and its successor, in the new
 * role, writes what it was given to a report file. Roles and report path travel in environment
 * variables, which leaves the command line free to be tested. The tests poll for the report, as
 * the relaunched process is detached.
 */
#include "preferences/Relaunch.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// This program plays both instances of the end-to-end test, told apart by
// this variable: the old one relaunches itself and quits, the new one reports.
const char kRoleVariable[] = "TVX_RELAUNCH_ROLE";
const char kReportVariable[] = "TVX_RELAUNCH_REPORT";

int runOldInstance(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The relaunched process inherits this environment. Left at "old", it would relaunch again,
    // and so on without end.
    qputenv(kRoleVariable, "new");
    // Runs once exec() has started the loop, since a quit requested before that would have no
    // effect.
    QTimer::singleShot(0, &app, [&app] { relaunchApplication(&app, {"0"}, 0.2f); });
    return app.exec();
}

int runNewInstance(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString report = QString::fromLocal8Bit(qgetenv(kReportVariable));
    // Written under another name and renamed when complete, because the waiting test reads the
    // report as soon as it exists.
    QFile file(report + ".part");
    if (!file.open(QIODevice::WriteOnly)) {
        return 1;
    }
    // The first line is the path of the running executable, not argv[0]; the arguments follow
    // without the program name.
    QStringList lines{QCoreApplication::applicationFilePath()};
    lines += QCoreApplication::arguments().mid(1);
    file.write(lines.join('\n').toUtf8());
    file.close();
    return file.rename(report) ? 0 : 1;
}

} // namespace

class TestRelaunch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void command_data();
    void command();
    void hostilePathStartsUnchanged_data();
    void hostilePathStartsUnchanged();
    void relaunchApplicationRestartsTheProgram();
};

void TestRelaunch::command_data()
{
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<float>("delay");
    QTest::addColumn<QStringList>("argv");

    // With sh -c, the first word after the script becomes $0 and the rest become $@. The path and
    // arguments thus reach exec as data, and the script text varies with the delay alone.
    const QString script = "sleep 1.000000; exec \"$0\" \"$@\"";
    QTest::newRow("the relaunch button") << "/usr/bin/tarvex" << QStringList{"0"} << 1.0f
                                         << QStringList{"-c", script, "/usr/bin/tarvex", "0"};
    QTest::newRow("path held apart from the script")
        << "/opt/a b/'x\"/$(reboot)/`id`;/tarvex" << QStringList{"0"} << 1.0f
        << QStringList{"-c", script, "/opt/a b/'x\"/$(reboot)/`id`;/tarvex", "0"};
    QTest::newRow("no arguments") << "/bin/tarvex" << QStringList() << 1.0f
                                  << QStringList{"-c", script, "/bin/tarvex"};
    QTest::newRow("several arguments, in order")
        << "/bin/tarvex" << QStringList{"0", "two words", "$HOME"} << 1.0f
        << QStringList{"-c", script, "/bin/tarvex", "0", "two words", "$HOME"};
    QTest::newRow("six digits of delay")
        << "/bin/tarvex" << QStringList{"0"} << 0.25f
        << QStringList{"-c", "sleep 0.250000; exec \"$0\" \"$@\"", "/bin/tarvex", "0"};
    // The delay is clamped at zero before it is printed, because sleep would take -3.000000 for an
    // option and fail.
    QTest::newRow("negative delay waits not at all")
        << "/bin/tarvex" << QStringList{"0"} << -3.0f
        << QStringList{"-c", "sleep 0.000000; exec \"$0\" \"$@\"", "/bin/tarvex", "0"};
}

void TestRelaunch::command()
{
    QFETCH(QString, executable);
    QFETCH(QStringList, arguments);
    QFETCH(float, delay);
    const Relaunch::Command command = Relaunch::command(executable, arguments, delay);
    QCOMPARE(command.program, "/bin/sh");
    QTEST(command.arguments, "argv");
}

void TestRelaunch::hostilePathStartsUnchanged_data()
{
    QTest::addColumn<QString>("directory");
    QTest::addColumn<QStringList>("arguments");

    QTest::newRow("space, quotes, $(), backtick")
        << "a b'c\"d $(touch INJECTED) `touch INJECTED2`" << QStringList{"0"};
    QTest::newRow("semicolon and glob")
        << "x; touch INJECTED3; *" << QStringList{"0", "$(touch INJECTED4)"};
    // The newline spreads the path over two lines of the report, so the test compares the whole
    // text instead of going line by line.
    QTest::newRow("leading dash and newline") << "-n\nnext" << QStringList{"0"};
}

// The new process must see its own path and the arguments exactly, and the
// shell must run nothing that the path spells.
void TestRelaunch::hostilePathStartsUnchanged()
{
    QFETCH(QString, directory);
    QFETCH(QStringList, arguments);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString dir = root.filePath(directory);
    QVERIFY(QDir().mkpath(dir));
    const QString program = dir + "/tarvex";
    const QString report = root.filePath("report");

    QFile script(program);
    QVERIFY(script.open(QIODevice::WriteOnly));
    // Reports $0, the argument count and each argument, then uses mv so that the report appears
    // only when complete.
    script.write("#!/bin/sh\n"
                 "printf '%s\\n' \"$0\" \"$#\" \"$@\" > \"$RELAUNCH_REPORT.part\"\n"
                 "mv \"$RELAUNCH_REPORT.part\" \"$RELAUNCH_REPORT\"\n");
    script.close();
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    // Set just for the start: the child takes its copy of the environment then, and later tests
    // don't see the variable.
    qputenv("RELAUNCH_REPORT", report.toLocal8Bit());
    const QString oldCwd = QDir::currentPath();
    // A touch run by mistake with a relative name would create its file here, where the checks at
    // the end look.
    QVERIFY(QDir::setCurrent(root.path()));
    const bool started = Relaunch::startDetached(Relaunch::command(program, arguments, 0.0f));
    // Restored before the result is checked, because a failing QVERIFY returns at once.
    QDir::setCurrent(oldCwd);
    qunsetenv("RELAUNCH_REPORT");
    QVERIFY(started);

    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(report), 20000);
    QFile result(report);
    QVERIFY(result.open(QIODevice::ReadOnly));
    QString text = QString::fromLocal8Bit(result.readAll());
    QVERIFY(text.endsWith('\n'));
    text.chop(1);
    // For the arguments "0" and "$(touch INJECTED4)" the report holds the path, 2, 0 and $(touch
    // INJECTED4). The count tells an intact argument from one that was split or joined.
    QStringList expected{program, QString::number(arguments.size())};
    expected += arguments;
    QCOMPARE(text, expected.join('\n'));

    for (const QString &name : QStringList{"INJECTED", "INJECTED2", "INJECTED3", "INJECTED4"}) {
        QVERIFY2(!QFile::exists(root.filePath(name)), qPrintable(name));
        QVERIFY2(!QFile::exists(dir + "/" + name), qPrintable(name));
    }
}

void TestRelaunch::relaunchApplicationRestartsTheProgram()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString dir = root.filePath("a b'c\"d $(touch INJECTED) `touch INJECTED2`");
    QVERIFY(QDir().mkpath(dir));
    const QString program = dir + "/TestRelaunch";
    // The relaunched program is a copy of this executable, so the path that has to survive the
    // shell is the awkward one.
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), program));
    const QString report = root.filePath("report");

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kRoleVariable, "old");
    environment.insert(kReportVariable, report);
    QProcess old;
    old.setProcessEnvironment(environment);
    old.setWorkingDirectory(root.path());
    old.setProcessChannelMode(QProcess::ForwardedChannels);
    // Started without arguments, so the "0" in the report must come from the relaunch.
    old.start(program, {});
    QVERIFY(old.waitForStarted());
    // The old instance quits by itself, without waiting for the new one.
    QVERIFY(old.waitForFinished(30000));
    QCOMPARE(old.exitStatus(), QProcess::NormalExit);
    QCOMPARE(old.exitCode(), 0);

    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(report), 30000);
    QFile result(report);
    QVERIFY(result.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(result.readAll()), program + "\n0");
    QVERIFY(!QFile::exists(root.filePath("INJECTED")));
    QVERIFY(!QFile::exists(root.filePath("INJECTED2")));
}

int main(int argc, char **argv)
{
    // The role is settled before the tests run; otherwise the two helper instances would run the
    // whole suite, including the test that starts them.
    const QByteArray role = qgetenv(kRoleVariable);
    if (role == "old") {
        return runOldInstance(argc, argv);
    }
    if (role == "new") {
        return runNewInstance(argc, argv);
    }
    QCoreApplication app(argc, argv);
    TestRelaunch test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "TestRelaunch.moc"
