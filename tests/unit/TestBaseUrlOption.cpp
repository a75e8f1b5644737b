#include "BaseUrlOption.h"
#include "TarvexConfig.h"
#include "market/TickerServerAddress.h"
#include "support/StaleSocket.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

using Socket = TickerServerAddress::Socket;
Q_DECLARE_METATYPE(TickerServerAddress::Socket)

// Which server the tray and the command ask: --base-url, then
// $TARVEX_BASE_URL, then the user's own socket in the runtime directory when
// it is the user's alone, then the build's address.
class TestBaseUrlOption : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void choosesTheServer_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("environment");
        // What the runtime directory holds: "socket", "file", "link" (to a
        // socket elsewhere), "socket-in-link" (tarvex/ a link to a directory
        // with the socket), or nothing.
        QTest::addColumn<QString>("holds");
        QTest::addColumn<int>("runtimeMode");
        QTest::addColumn<int>("directoryMode");
        // Whose the directory is (root only) and whom the socket is checked for.
        QTest::addColumn<bool>("foreignDirectory");
        QTest::addColumn<bool>("foreignUser");
        // The runtime directory as given: "unset", "relative", "colon" one
        // with a ':' in its name, else the temporary one.
        QTest::addColumn<QString>("runtime");
        // "socket" for the user socket, "build" for the build's address.
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("byDefault");
        QTest::addColumn<Socket>("socket");

        const QString none;
        QTest::newRow("option over all") << "http://127.0.0.3:3/"
                                         << "http://127.0.0.2:2/"
                                         << "socket" << 0700 << 0700 << false << false << none
                                         << "http://127.0.0.3:3/" << false << Socket::Trusted;
        QTest::newRow("unix option")
            << "unix:/elsewhere/t.sock" << none << "socket" << 0700 << 0700 << false << false
            << none << "unix:/elsewhere/t.sock" << false << Socket::Trusted;
        QTest::newRow("environment over socket")
            << none << "http://127.0.0.2:2/"
            << "socket" << 0700 << 0700 << false << false << none << "http://127.0.0.2:2/" << false
            << Socket::Trusted;
        QTest::newRow("socket") << none << none << "socket" << 0700 << 0700 << false << false
                                << none << "socket" << true << Socket::Trusted;
        QTest::newRow("socket, directory 0755")
            << none << none << "socket" << 0700 << 0755 << false << false << none << "socket"
            << true << Socket::Trusted;
        QTest::newRow("no socket") << none << none << "" << 0700 << 0700 << false << false << none
                                   << "build" << true << Socket::Absent;
        QTest::newRow("no runtime directory")
            << none << none << "socket" << 0700 << 0700 << false << false << "unset"
            << "build" << true << Socket::Absent;
        QTest::newRow("relative runtime directory")
            << none << none << "socket" << 0700 << 0700 << false << false << "relative"
            << "build" << true << Socket::Absent;
        QTest::newRow("a file") << none << none << "file" << 0700 << 0700 << false << false << none
                                << "build" << true << Socket::NotASocket;
        QTest::newRow("a link to a socket")
            << none << none << "link" << 0700 << 0700 << false << false << none << "build" << true
            << Socket::NotASocket;
        QTest::newRow("another user's socket")
            << none << none << "socket" << 0700 << 0700 << false << true << none << "build" << true
            << Socket::ForeignOwner;
        QTest::newRow("directory group-writable")
            << none << none << "socket" << 0700 << 0770 << false << false << none << "build" << true
            << Socket::UnsafeDirectory;
        QTest::newRow("directory world-writable, sticky")
            << none << none << "socket" << 0700 << 01777 << false << false << none << "build"
            << true << Socket::UnsafeDirectory;
        QTest::newRow("runtime directory world-writable")
            << none << none << "socket" << 0777 << 0700 << false << false << none << "build" << true
            << Socket::UnsafeDirectory;
        QTest::newRow("directory a link")
            << none << none << "socket-in-link" << 0700 << 0700 << false << false << none << "build"
            << true << Socket::UnsafeDirectory;
        QTest::newRow("another user's directory")
            << none << none << "socket" << 0700 << 0700 << true << false << none << "build" << true
            << Socket::UnsafeDirectory;
        QTest::newRow("colon in the path")
            << none << none << "socket" << 0700 << 0700 << false << false << "colon"
            << "build" << true << Socket::UnusablePath;
    }

    void choosesTheServer()
    {
        QFETCH(QString, option);
        QFETCH(QString, environment);
        QFETCH(QString, holds);
        QFETCH(int, runtimeMode);
        QFETCH(int, directoryMode);
        QFETCH(bool, foreignDirectory);
        QFETCH(bool, foreignUser);
        QFETCH(QString, runtime);
        QFETCH(QString, expected);
        QFETCH(bool, byDefault);
        QFETCH(Socket, socket);

        if (foreignDirectory && ::geteuid() != 0) {
            QSKIP("Giving a directory to another user needs root");
        }
        // Short: a socket's path has room for about a hundred bytes.
        QTemporaryDir base(QDir::tempPath() + "/tvx-XXXXXX");
        QVERIFY(base.isValid());
        QString runtimeDirectory = base.filePath(runtime == u"colon" ? "run:1" : "run");
        QVERIFY(QDir().mkdir(runtimeDirectory));
        const QString directory = runtimeDirectory + "/tarvex";
        const QString socketPath = directory + "/tickerd.sock";
        if (holds == u"socket-in-link") {
            QVERIFY(QDir().mkdir(base.filePath("real")));
            QVERIFY(QFile::link(base.filePath("real"), directory));
            QVERIFY(TestSupport::makeStaleSocket(base.filePath("real/tickerd.sock")));
        } else if (!holds.isEmpty()) {
            QVERIFY(QDir().mkdir(directory));
        }
        if (holds == u"socket") {
            QVERIFY(TestSupport::makeStaleSocket(socketPath));
        } else if (holds == u"file") {
            QFile file(socketPath);
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else if (holds == u"link") {
            QVERIFY(TestSupport::makeStaleSocket(base.filePath("elsewhere.sock")));
            QVERIFY(QFile::link(base.filePath("elsewhere.sock"), socketPath));
        }
        QCOMPARE(::chmod(QFile::encodeName(runtimeDirectory).constData(), mode_t(runtimeMode)), 0);
        if (QFileInfo(directory).isDir() && !QFileInfo(directory).isSymLink()) {
            QCOMPARE(::chmod(QFile::encodeName(directory).constData(), mode_t(directoryMode)), 0);
        }
        if (foreignDirectory) {
            QCOMPARE(::chown(QFile::encodeName(directory).constData(), 65534, 65534), 0);
        }
        if (runtime == u"relative") {
            runtimeDirectory = QStringLiteral("run");
        } else if (runtime == u"unset") {
            runtimeDirectory.clear();
        }

        const uid_t uid = foreignUser ? ::geteuid() + 1 : ::geteuid();
        const TickerServerAddress::Inputs inputs{environment, runtimeDirectory, uid};
        QCommandLineParser parser;
        parser.addOption(BaseUrlOption::option());
        QStringList arguments{"tarvex-cli"};
        if (!option.isEmpty()) {
            arguments << "--base-url" << option;
        }
        QVERIFY(parser.parse(arguments));
        QString error;
        bool chosenByDefault = !byDefault;
        const std::optional<QUrl> url =
            BaseUrlOption::resolve(parser, inputs, &error, &chosenByDefault);
        QVERIFY2(url, qPrintable(error));
        const QString wanted = expected == u"socket"  ? "unix:" + socketPath
                               : expected == u"build" ? QStringLiteral(TARVEX_BASE_URL)
                                                      : expected;
        QCOMPARE(url->toString(), wanted);
        QCOMPARE(chosenByDefault, byDefault);

        // Without the option and the environment, what was found and why it
        // was passed over.
        const TickerServerAddress::Choice choice =
            TickerServerAddress::choose({QString(), runtimeDirectory, uid});
        QCOMPARE(choice.socket, socket);
        QCOMPARE(choice.refusal.isEmpty(), socket == Socket::Trusted || socket == Socket::Absent);
    }
};

QTEST_GUILESS_MAIN(TestBaseUrlOption)
#include "TestBaseUrlOption.moc"
