#include "ListeningSocket.h"
#include "TickerServer.h"
#include "documents/FixtureTickerSource.h"
#include "support/RawHttpClient.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The ticker server on a unix socket in the file system: where the socket
// may go, the modes it gets, what it replaces and what it refuses, and what
// reaches a client over it.
namespace {

QByteArray fixture()
{
    QFile file(TestSupport::dataPath("tickers_rules.json"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

mode_t modeOf(const QString &path)
{
    struct stat info
    {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode : 0;
}

// A plain unix socket bound at `path`, listening or not, as another program leaves one.
int bindAt(const QString &path, bool listening)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0 ||
        (listening && ::listen(fd, 4) != 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::optional<int> statusOver(const QString &path, const QByteArray &extraHeaders = {})
{
    RawHttpClient client;
    if (!client.connectToPath(path) || !client.send(RawHttpClient::get(extraHeaders))) {
        return std::nullopt;
    }
    const auto response = client.readResponse();
    return response ? std::optional<int>(response->status) : std::nullopt;
}

} // namespace

class TestListeningSocket : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void openUnix_data();
    void openUnix();
    void modes();
    void otherUserKeptOut();
    void servesOverUnix();
    void noPerAddressLimitOnUnix();
    void twoServersTwoPaths();
    void removedWhenStopped();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    FixtureTickerSource m_source{fixture()};
};

void TestListeningSocket::init()
{
    // Short: a unix socket's path has room for 107 bytes.
    m_dir = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/tvx-XXXXXX"));
    QVERIFY(m_dir->isValid());
}

void TestListeningSocket::openUnix_data()
{
    QTest::addColumn<QString>("setUp"); // what is there before
    QTest::addColumn<QString>("path");  // relative to the test's directory, unless absolute
    QTest::addColumn<QString>("error"); // empty: it listens

    QTest::newRow("nothing there: directory made") << ""
                                                   << "run/tickerd.sock"
                                                   << "";
    QTest::newRow("directory there") << "dir"
                                     << "run/tickerd.sock"
                                     << "";
    QTest::newRow("stale socket of ours") << "stale"
                                          << "run/tickerd.sock"
                                          << "";
    QTest::newRow("a server answers there") << "live"
                                            << "run/tickerd.sock"
                                            << "another server is listening on";
    QTest::newRow("symbolic link") << "symlink"
                                   << "run/tickerd.sock"
                                   << "is a symbolic link, which is not followed";
    QTest::newRow("a file") << "file"
                            << "run/tickerd.sock"
                            << "exists and is not a socket of this user's";
    QTest::newRow("directory a symbolic link") << "linked dir"
                                               << "run/tickerd.sock"
                                               << "is a symbolic link, which is not followed";
    QTest::newRow("directory writable by others") << "open dir"
                                                  << "run/tickerd.sock"
                                                  << "is writable by other users";
    QTest::newRow("sticky directory writable by others") << "sticky dir"
                                                         << "run/tickerd.sock"
                                                         << "";
    QTest::newRow("directory's parent missing") << ""
                                                << "gone/run/tickerd.sock"
                                                << "cannot make";
    QTest::newRow("relative path") << ""
                                   << "relative.sock"
                                   << "is not an absolute path";
    QTest::newRow("too long") << ""
                              << "run/" + QString(120, u'x') << "too long for a unix socket";
}

void TestListeningSocket::openUnix()
{
    QFETCH(QString, setUp);
    QFETCH(QString, path);
    QFETCH(QString, error);

    const QString run = m_dir->filePath("run");
    const QString socket = m_dir->filePath("run/tickerd.sock");
    std::vector<int> others;
    if (setUp == "dir" || setUp == "stale" || setUp == "live" || setUp == "symlink" ||
        setUp == "file") {
        QVERIFY(QDir().mkdir(run));
    }
    if (setUp == "stale" || setUp == "live") {
        const int fd = bindAt(socket, true);
        QVERIFY(fd >= 0);
        if (setUp == "stale") {
            ::close(fd); // the file stays, no one answers
        } else {
            others.push_back(fd);
        }
    } else if (setUp == "symlink") {
        QVERIFY(QFile::link(m_dir->filePath("elsewhere"), socket));
    } else if (setUp == "file") {
        QFile file(socket);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (setUp == "linked dir") {
        QVERIFY(QDir().mkdir(m_dir->filePath("real")));
        QVERIFY(QFile::link(m_dir->filePath("real"), run));
    } else if (setUp == "open dir" || setUp == "sticky dir") {
        QVERIFY(QDir().mkdir(run));
        QVERIFY(::chmod(QFile::encodeName(run).constData(), setUp == "open dir" ? 0777 : 01777) ==
                0);
    }

    const QString target =
        path.startsWith(u'/') || path.startsWith("relative") ? path : m_dir->filePath(path);
    ListeningSocket::UnixPath made;
    QString why;
    const int fd = ListeningSocket::openUnix(target, &made, &why);
    for (const int other : others) {
        ::close(other);
    }
    if (!error.isEmpty()) {
        QCOMPARE(fd, -1);
        QVERIFY2(why.contains(error), qPrintable(why));
        // What was there is left as it was.
        if (setUp == "symlink" || setUp == "file" || setUp == "live") {
            QVERIFY(QFileInfo(socket).isSymLink() || QFile::exists(socket) ||
                    S_ISSOCK(modeOf(socket)));
        }
        return;
    }
    QVERIFY2(fd >= 0, qPrintable(why));
    QVERIFY(S_ISSOCK(modeOf(target)));
    QCOMPARE(ListeningSocket::localPath(fd), target);
    QVERIFY(ListeningSocket::isUnix(fd));
    ::close(fd);
    ListeningSocket::removeUnix(made);
    QVERIFY(!QFile::exists(target));
}

void TestListeningSocket::modes()
{
    const QString socket = m_dir->filePath("run/tickerd.sock");
    // However loose the umask, the socket is for its user alone.
    const mode_t umask = ::umask(0);
    ListeningSocket::UnixPath made;
    QString why;
    const int fd = ListeningSocket::openUnix(socket, &made, &why);
    ::umask(umask);
    QVERIFY2(fd >= 0, qPrintable(why));
    QCOMPARE(modeOf(socket) & 07777, mode_t(0600));
    QCOMPARE(modeOf(m_dir->filePath("run")) & 07777, mode_t(0700));
    ::close(fd);
    ListeningSocket::removeUnix(made);
}

void TestListeningSocket::otherUserKeptOut()
{
    TickerServer server(m_source);
    server.setLogging(false);
    const QString socket = m_dir->filePath("run/tickerd.sock");
    QVERIFY2(server.listenOnPath(socket), qPrintable(server.errorString()));
    QCOMPARE(statusOver(socket), 200);
    if (::geteuid() != 0) {
        // No second user to be here: the modes say it (see modes()).
        QCOMPARE(modeOf(socket) & 0077, mode_t(0));
        return;
    }
    // As root the test can be someone else: nobody, in a child of its own.
    const QByteArray native = QFile::encodeName(socket);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(100);
        }
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
        const int connected =
            ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address));
        ::_exit(connected == 0 ? 0 : errno);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), EACCES);
}

void TestListeningSocket::servesOverUnix()
{
    TickerServer server(m_source);
    server.setLogging(false);
    QSignalSpy served(&server, &TickerServer::served);
    const QString socket = m_dir->filePath("tickerd.sock");
    QVERIFY2(server.listenOnPath(socket), qPrintable(server.errorString()));
    QCOMPARE(server.baseUrl(), "unix:" + socket);
    QCOMPARE(server.serverPath(), socket);

    RawHttpClient client;
    QVERIFY(client.connectToPath(socket));
    QVERIFY(client.send(RawHttpClient::get("Accept-Encoding: identity\r\n")));
    const auto response = client.readResponse();
    QVERIFY(response);
    QCOMPARE(response->status, 200);
    QCOMPARE(response->body, fixture());
    // Kept alive, as over TCP.
    QVERIFY(client.send(RawHttpClient::get()));
    QCOMPARE(client.readResponse()->status, 200);
    QTRY_COMPARE(served.size(), 2);
    QVERIFY2(served.first().first().toString().contains(" unix GET /get_user_tickers 200 "),
             qPrintable(served.first().first().toString()));
}

void TestListeningSocket::noPerAddressLimitOnUnix()
{
    // Over TCP a fourth connection from one address would hear 503.
    TickerServer server(m_source);
    server.setLogging(false);
    TickerServer::Limits limits;
    limits.maxConnections = 6;
    limits.maxConnectionsPerAddress = 3;
    server.setLimits(limits);
    const QString socket = m_dir->filePath("tickerd.sock");
    QVERIFY(server.listenOnPath(socket));

    std::vector<std::unique_ptr<RawHttpClient>> crowd;
    for (int i = 0; i < 5; ++i) {
        crowd.push_back(std::make_unique<RawHttpClient>());
        QVERIFY(crowd.back()->connectToPath(socket));
        QVERIFY(crowd.back()->send("GET /get_user_tickers HTTP/1.1\r\n"));
    }
    QCOMPARE(statusOver(socket, "Connection: close\r\n"), 200);
    // The limit of all connections still holds.
    crowd.push_back(std::make_unique<RawHttpClient>());
    QVERIFY(crowd.back()->connectToPath(socket));
    QCOMPARE(statusOver(socket, "Connection: close\r\n"), 503);
}

void TestListeningSocket::twoServersTwoPaths()
{
    // Two users' servers (or two of one user's), each on its own path.
    FixtureTickerSource other(R"({"tickers": [], "time": "other"})");
    TickerServer first(m_source);
    TickerServer second(other);
    first.setLogging(false);
    second.setLogging(false);
    const QString a = m_dir->filePath("a/tickerd.sock");
    const QString b = m_dir->filePath("b/tickerd.sock");
    QVERIFY(first.listenOnPath(a));
    QVERIFY(second.listenOnPath(b));
    // And no second server on a path taken.
    TickerServer third(other);
    QVERIFY(!third.listenOnPath(a));
    QVERIFY(third.errorString().contains("another server is listening"));

    for (const auto &[path, body] : {std::pair{a, fixture()}, {b, other.current().json}}) {
        RawHttpClient client;
        QVERIFY(client.connectToPath(path));
        QVERIFY(client.send(RawHttpClient::get("Accept-Encoding: identity\r\n")));
        const auto response = client.readResponse();
        QVERIFY(response);
        QCOMPARE(response->body, body);
    }
}

void TestListeningSocket::removedWhenStopped()
{
    const QString socket = m_dir->filePath("tickerd.sock");
    {
        TickerServer server(m_source);
        server.setLogging(false);
        QVERIFY(server.listenOnPath(socket));
        QVERIFY(S_ISSOCK(modeOf(socket)));
    }
    QVERIFY(!QFile::exists(socket));

    // A path another server took over since is left to it.
    auto server = std::make_unique<TickerServer>(m_source);
    server->setLogging(false);
    QVERIFY(server->listenOnPath(socket));
    QVERIFY(QFile::remove(socket));
    const int taken = bindAt(socket, true);
    QVERIFY(taken >= 0);
    server.reset();
    QVERIFY(S_ISSOCK(modeOf(socket)));
    ::close(taken);
}

QTEST_GUILESS_MAIN(TestListeningSocket)
#include "TestListeningSocket.moc"
