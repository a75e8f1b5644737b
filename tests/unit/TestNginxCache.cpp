#include "support/ConcurrentGets.h"
#include "support/StandInExchanges.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A loopback socket listening on a port of the kernel's choice, for nginx to
// take over as it is: a port looked up first and bound by nginx later could be
// taken by another process meanwhile, and the clients would then talk to it.
class ListeningSocket
{
public:
    ListeningSocket()
    {
        // Non-blocking, as nginx makes its own: it takes an inherited socket as
        // it is, and a worker woken for a client another worker took would
        // wait in accept() while its own clients wait for it.
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
            ::listen(m_fd, SOMAXCONN) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
            return;
        }
        m_port = ntohs(address.sin_port);
    }
    ~ListeningSocket()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    ListeningSocket(const ListeningSocket &) = delete;
    ListeningSocket &operator=(const ListeningSocket &) = delete;

    int fd() const { return m_fd; }
    quint16 port() const { return m_port; } // 0: none

private:
    int m_fd = -1;
    quint16 m_port = 0;
};

QString replaced(QString text, const QString &from, const QString &to, bool *ok)
{
    *ok = *ok && text.contains(from);
    return text.replace(from, to);
}

} // namespace

// deploy/nginx.conf in front of tarvex-tickerd --live: many clients, one request to the server.
class TestNginxCache : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void manyClientsOneServerRequest();
};

void TestNginxCache::manyClientsOneServerRequest()
{
    const QString nginx = QStandardPaths::findExecutable(
        "nginx", {"/usr/sbin", "/usr/local/sbin", "/sbin", "/usr/bin"});
    if (nginx.isEmpty()) {
        QFAIL("nginx is not installed (scripts/install-deps.sh installs nginx-light)");
    }

    StandInExchanges exchanges;
    QVERIFY(exchanges.listen());
    QProcess tickerd;
    tickerd.start(TARVEX_TICKERD_PATH,
                  QStringList{"--live", "--port", "0", "--poll-interval", "30"} +
                      exchanges.sourceArguments());
    QVERIFY(tickerd.waitForStarted() && tickerd.waitForReadyRead(10000));
    const auto banner = QRegularExpression("listening on http://127\\.0\\.0\\.1:(\\d+)/")
                            .match(QString::fromUtf8(tickerd.readLine()));
    QVERIFY(banner.hasMatch());
    // The first poll is over once its line is in the log, and the document
    // then holds every market; that the exchanges were asked says only that
    // their answers are on the way.
    QString log;
    QVERIFY(QTest::qWaitFor(
        [&] {
            log += QString::fromUtf8(tickerd.readAllStandardError());
            return log.contains(" poll: ");
        },
        10000));
    QCOMPARE(exchanges.requests(), 7);

    // A private nginx: its files under the build directory, a free port, no root needed.
    QTemporaryDir dir(QCoreApplication::applicationDirPath() + "/nginx-XXXXXX");
    QVERIFY(dir.isValid());
    QFile deployed(TestSupport::dataPath("../../deploy/nginx.conf"));
    QVERIFY(deployed.open(QIODevice::ReadOnly));
    const ListeningSocket listener;
    const quint16 port = listener.port();
    QVERIFY(port != 0);
    bool ok = true;
    QString site = QString::fromUtf8(deployed.readAll());
    site = replaced(site, "listen 80;", QString("listen 127.0.0.1:%1;").arg(port), &ok);
    site = replaced(site, "listen [::]:80;", "", &ok);
    site = replaced(site, "server 127.0.0.1:8642;",
                    QString("server 127.0.0.1:%1;").arg(banner.captured(1)), &ok);
    site = replaced(site, "/var/cache/nginx/tarvex", dir.filePath("cache"), &ok);
    QVERIFY2(ok, "deploy/nginx.conf no longer has the lines this test adapts");
    const QString path = dir.path();
    const QString main = QString("daemon off;\n"
                                 "%1"
                                 "worker_processes 2;\n"
                                 "pid %2/nginx.pid;\n"
                                 "error_log %2/error.log warn;\n"
                                 "events { worker_connections 1024; }\n"
                                 "http {\n"
                                 "  access_log %2/access.log;\n"
                                 "  client_body_temp_path %2/body;\n"
                                 "  proxy_temp_path %2/proxy;\n"
                                 "  fastcgi_temp_path %2/fastcgi;\n"
                                 "  uwsgi_temp_path %2/uwsgi;\n"
                                 "  scgi_temp_path %2/scgi;\n"
                                 "  include %2/tarvex.conf;\n"
                                 "}\n")
                             // As root, workers would drop to a user who cannot write here.
                             .arg(geteuid() == 0 ? "user root;\n" : "", path);
    for (const auto &[name, text] : {std::pair{"tarvex.conf", site}, {"nginx.conf", main}}) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }

    QProcess server;
    server.setProcessChannelMode(QProcess::MergedChannels);
    // nginx takes over the sockets that $NGINX names (as in its binary
    // upgrade) where a listen directive asks for their address.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("NGINX", QString("%1;").arg(listener.fd()));
    server.setProcessEnvironment(environment);
    const int inherited = listener.fd();
    server.setChildProcessModifier([inherited] { ::fcntl(inherited, F_SETFD, 0); });
    server.start(nginx,
                 {"-p", path, "-c", dir.filePath("nginx.conf"), "-e", dir.filePath("error.log")});
    QVERIFY(server.waitForStarted());
    auto errorLog = [&] {
        QFile errors(dir.filePath("error.log"));
        return errors.open(QIODevice::ReadOnly) ? QString::fromUtf8(errors.readAll()) : QString();
    };
    // The pid file is written once the configuration is read and the sockets
    // are nginx's; until the workers accept, clients wait in the backlog.
    const bool ready = QTest::qWaitFor(
        [&] { return server.state() != QProcess::Running || QFile::exists(path + "/nginx.pid"); },
        10000);
    QVERIFY2(ready && server.state() == QProcess::Running,
             qPrintable(server.readAll() + errorLog()));
    QVERIFY2(errorLog().contains(QString("using inherited sockets from \"%1;\"").arg(inherited)),
             qPrintable(errorLog()));

    const QList<ConcurrentGets::Answer> answers =
        ConcurrentGets::run(port, "/get_user_tickers", 200);
    int served = 0;
    for (const ConcurrentGets::Answer &answer : answers) {
        const QJsonArray tickers =
            QJsonDocument::fromJson(answer.body).object().value("tickers").toArray();
        served += answer.status == 200 && tickers.size() == 6 ? 1 : 0;
    }
    QCOMPARE(served, 200);

    // The server logs one line per request it answered.
    log += QString::fromUtf8(tickerd.readAllStandardError());
    const qsizetype serverRequests = log.count("GET /get_user_tickers");
    qInfo("200 clients through nginx: %lld request(s) reached tarvex-tickerd",
          qint64(serverRequests));
    QVERIFY2(serverRequests >= 1 && serverRequests <= 3, qPrintable(log));
    QCOMPARE(exchanges.requests(), 7);

    server.terminate();
    QVERIFY(server.waitForFinished(10000));
    tickerd.terminate();
    QVERIFY(tickerd.waitForFinished(10000));
}

QTEST_GUILESS_MAIN(TestNginxCache)
#include "TestNginxCache.moc"
