#include "market/ServerStartHint.h"
#include "support/StaleSocket.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

// `tarvex-cli status` and `table` with no address given find the user's
// server on its socket; where none answers there, they say in one line how
// to start it. An address the user named is left to the user.
class TestServerHint : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_runtime.isValid());
        QVERIFY(QFile::setPermissions(m_runtime.path(),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(QDir(m_runtime.path()).mkpath("tarvex"));
        QVERIFY(QFile::setPermissions(m_runtime.filePath("tarvex"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        m_socket = m_runtime.filePath("tarvex/tickerd.sock");
        QFile::remove(m_socket);
        // The hint the test expects is the one for the command's environment.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
        QFile::remove(m_runtime.filePath("systemd/private"));
    }

    void unreachableSaysHowToStart_data()
    {
        QTest::addColumn<QString>("command");
        // How the address is given: "" by default, "option", "environment".
        QTest::addColumn<QString>("givenBy");
        QTest::addColumn<bool>("userManager");
        QTest::addColumn<bool>("hint");

        for (const QString command : {"status", "table"}) {
            const QByteArray name = command.toUtf8();
            QTest::newRow(name + ", by default") << command << "" << false << true;
            QTest::newRow(name + ", by default, user manager") << command << "" << true << true;
            QTest::newRow(name + ", --base-url") << command << "option" << false << false;
            QTest::newRow(name + ", $TARVEX_BASE_URL")
                << command << "environment" << false << false;
        }
    }

    void unreachableSaysHowToStart()
    {
        QFETCH(QString, command);
        QFETCH(QString, givenBy);
        QFETCH(bool, userManager);
        QFETCH(bool, hint);

        // The user's socket, trusted, with no server behind it.
        QVERIFY(TestSupport::makeStaleSocket(m_socket));
        if (userManager) {
            QVERIFY(QDir(m_runtime.path()).mkpath("systemd"));
            QFile manager(m_runtime.filePath("systemd/private"));
            QVERIFY(manager.open(QIODevice::WriteOnly));
        }
        QProcessEnvironment env = environment();
        QStringList arguments{command};
        if (givenBy == u"option") {
            arguments << "--base-url"
                      << "unix:" + m_socket;
        } else if (givenBy == u"environment") {
            env.insert("TARVEX_BASE_URL", "unix:" + m_socket);
        }
        const auto [exitCode, out, err] = run(arguments, env);
        QCOMPARE(exitCode, 1);
        const QStringList lines = QString::fromUtf8(err).split('\n', Qt::SkipEmptyParts);
        // The failed fetch's own line comes first, whoever chose the address.
        QVERIFY2(!lines.isEmpty() && lines.first().startsWith("faild:Connection refused"),
                 err.constData());
        const QString expected = ServerStartHint::text(userManager);
        QCOMPARE(lines.count(expected), hint ? 1 : 0);
        QCOMPARE(lines.size(), hint ? 2 : 1);
        if (hint && !userManager) {
            QVERIFY(expected.contains(
                "tarvex-tickerd --live --socket \"$XDG_RUNTIME_DIR/tarvex/tickerd.sock\""));
        }
    }

    // With the server on the user's socket the commands need no address.
    void answeredOverTheUserSocket()
    {
        QProcess tickerd;
        tickerd.start(TARVEX_TICKERD_PATH, {"--socket", m_socket, "--seed", "5"});
        QVERIFY(tickerd.waitForStarted());
        QVERIFY(tickerd.waitForReadyRead(10000));
        QVERIFY(QString::fromUtf8(tickerd.readLine()).contains("listening on unix:" + m_socket));
        const auto [exitCode, out, err] = run({"status", "--market", "okcoin"}, environment());
        const auto table = run({"table", "--json"}, environment());
        tickerd.terminate();
        QVERIFY(tickerd.waitForFinished(10000));
        QCOMPARE(exitCode, 0);
        QVERIFY2(QRegularExpression("^￥\\d+\\n$").match(QString::fromUtf8(out)).hasMatch(),
                 out.constData());
        QCOMPARE(err, QByteArray());
        QCOMPARE(table.exitCode, 0);
        QVERIFY(table.out.contains("\"rows\""));
    }

private:
    struct Run
    {
        int exitCode = -1;
        QByteArray out;
        QByteArray err;
    };

    // The test's own runtime directory, no address given, no session bus.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("TARVEX_BASE_URL");
        env.insert("XDG_RUNTIME_DIR", m_runtime.path());
        env.insert("XDG_CONFIG_HOME", m_runtime.filePath("config"));
        return env;
    }

    static Run run(const QStringList &arguments, const QProcessEnvironment &env)
    {
        QProcess cli;
        cli.setProcessEnvironment(env);
        cli.start(TARVEX_CLI_PATH, arguments);
        if (!cli.waitForFinished(30000) || cli.exitStatus() != QProcess::NormalExit) {
            return {};
        }
        return {cli.exitCode(), cli.readAllStandardOutput(), cli.readAllStandardError()};
    }

    // Short: a socket's path has room for about a hundred bytes.
    QTemporaryDir m_runtime{QDir::tempPath() + "/tvx-XXXXXX"};
    QString m_socket;
};

QTEST_GUILESS_MAIN(TestServerHint)
#include "TestServerHint.moc"
