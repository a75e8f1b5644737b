#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The unprivileged user that stands in for a second user of the machine.
constexpr uid_t kOtherUser = 65534;

void becomeOtherUser()
{
    if (::setgroups(0, nullptr) != 0 || ::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0) {
        ::_exit(127);
    }
}

// What `job` returns (0..127) when run as the other user, in a child.
template <typename Job>
int asOtherUser(Job job)
{
    const pid_t child = ::fork();
    if (child == 0) {
        becomeOtherUser();
        ::_exit(job() & 0x7f);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// Whether the other user can connect to the socket at `path`: 0 it can, else
// the errno of its connect().
int otherUserConnects(const QString &path)
{
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    std::memcpy(address.sun_path, native.constData(),
                std::min(size_t(native.size()), sizeof(address.sun_path) - 1));
    return asOtherUser([&address] {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        return ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0 ? 0
                                                                                           : errno;
    });
}

mode_t modeOf(const QString &path)
{
    struct stat status = {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode : 0;
}

} // namespace

// One user's ticker server is that user's alone: its socket is 0600 in a
// 0700 directory of the user's runtime directory, another user cannot
// connect to it, and a second user runs a server of its own beside it.
class TestSocketIsolation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_runtime.isValid());
        m_socket = m_runtime.filePath("tarvex/tickerd.sock");
        startServer(m_server, m_socket);
    }
    void cleanup()
    {
        m_server.terminate();
        QVERIFY(m_server.waitForFinished(10000));
    }

    void socketIsTheUsersAlone()
    {
        QCOMPARE(modeOf(m_socket), mode_t(S_IFSOCK | 0600));
        QCOMPARE(modeOf(QFileInfo(m_socket).path()), mode_t(S_IFDIR | 0700));
    }

    void otherUserCannotConnect_data()
    {
        QTest::addColumn<int>("directoryMode");
        QTest::addColumn<int>("socketMode");
        QTest::addColumn<int>("expected");
        // As the server made them: the directory stops the other user.
        QTest::newRow("as made") << 0 << 0 << EACCES;
        // With the directories open to search, the socket's mode alone does.
        QTest::newRow("socket mode alone") << 0711 << 0 << EACCES;
        // The check itself: a socket open to all lets the other user in.
        QTest::newRow("socket opened") << 0711 << 0666 << 0;
    }

    void otherUserCannotConnect()
    {
        QFETCH(int, directoryMode);
        QFETCH(int, socketMode);
        QFETCH(int, expected);
        if (::geteuid() != 0) {
            QSKIP("Switching to another user needs root; the socket's mode is checked above");
        }
        if (directoryMode != 0) {
            for (const QString &directory : {m_runtime.path(), QFileInfo(m_socket).path()}) {
                QCOMPARE(::chmod(QFile::encodeName(directory).constData(), mode_t(directoryMode)),
                         0);
            }
        }
        if (socketMode != 0) {
            QCOMPARE(::chmod(QFile::encodeName(m_socket).constData(), mode_t(socketMode)), 0);
        }
        QCOMPARE(otherUserConnects(m_socket), expected);
    }

    // Both users' servers at once, each found by its own user's commands
    // with no address given; the other user's command cannot reach ours.
    void secondUserRunsItsOwn()
    {
        if (::geteuid() != 0) {
            QSKIP("Running as another user needs root");
        }
        if (asOtherUser([] {
                return ::access(TARVEX_TICKERD_PATH, X_OK) == 0 &&
                               ::access(TARVEX_CLI_PATH, X_OK) == 0
                           ? 0
                           : 1;
            }) != 0) {
            QSKIP("The other user cannot run the built programs (a build directory that "
                  "not every user may read)");
        }
        QTemporaryDir other(QDir::tempPath() + "/tvx-XXXXXX");
        QVERIFY(other.isValid());
        QCOMPARE(::chown(QFile::encodeName(other.path()).constData(), kOtherUser, kOtherUser), 0);
        const QString otherSocket = other.filePath("tarvex/tickerd.sock");
        QProcess otherServer;
        otherServer.setChildProcessModifier(becomeOtherUser);
        startServer(otherServer, otherSocket);
        struct stat status = {};
        QCOMPARE(::stat(QFile::encodeName(otherSocket).constData(), &status), 0);
        QCOMPARE(status.st_uid, kOtherUser);

        QCOMPARE(runCli(m_runtime.path(), false), 0);
        QCOMPARE(runCli(other.path(), true), 0);
        QCOMPARE(runCli(other.path(), true, "unix:" + m_socket), 1);
        otherServer.terminate();
        QVERIFY(otherServer.waitForFinished(10000));
    }

private:
    static void startServer(QProcess &server, const QString &socket)
    {
        server.start(TARVEX_TICKERD_PATH, {"--socket", socket, "--seed", "3"});
        QVERIFY(server.waitForStarted());
        QVERIFY(server.waitForReadyRead(10000));
        QVERIFY(QString::fromUtf8(server.readLine()).contains("listening on unix:" + socket));
    }

    // `tarvex-cli status --market okcoin` in `runtime`, as us or as the other
    // user; its exit code.
    static int runCli(const QString &runtime, bool asOther, const QString &baseUrl = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("TARVEX_BASE_URL");
        env.insert("XDG_RUNTIME_DIR", runtime);
        env.insert("XDG_CONFIG_HOME", runtime + "/config");
        QProcess cli;
        cli.setProcessEnvironment(env);
        if (asOther) {
            cli.setChildProcessModifier(becomeOtherUser);
        }
        QStringList arguments{"status", "--market", "okcoin"};
        if (!baseUrl.isEmpty()) {
            arguments << "--base-url" << baseUrl;
        }
        cli.start(TARVEX_CLI_PATH, arguments);
        if (!cli.waitForFinished(30000) || cli.exitStatus() != QProcess::NormalExit) {
            return -1;
        }
        return cli.exitCode();
    }

    QTemporaryDir m_runtime{QDir::tempPath() + "/tvx-XXXXXX"};
    QString m_socket;
    QProcess m_server;
};

QTEST_GUILESS_MAIN(TestSocketIsolation)
#include "TestSocketIsolation.moc"
