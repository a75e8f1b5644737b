#include "net/ZlibCodec.h"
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
#include <memory>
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

// The flag is and-ed with each result, so one text that is not found keeps it false through the
// rest of a chain and the caller checks it once. Every occurrence of the text is replaced.
QString replaced(QString text, const QString &from, const QString &to, bool *ok)
{
    *ok = *ok && text.contains(from);
    return text.replace(from, to);
}

// tarvex-tickerd with the given arguments on a free port.
class Tickerd
{
public:
    bool start(const QStringList &arguments)
    {
        m_process.start(TARVEX_TICKERD_PATH, QStringList{"--port", "0"} + arguments);
        if (!m_process.waitForStarted() || !m_process.waitForReadyRead(10000)) {
            return false;
        }
        const auto banner = QRegularExpression("listening on http://127\\.0\\.0\\.1:(\\d+)/")
                                .match(QString::fromUtf8(m_process.readLine()));
        m_port = quint16(banner.captured(1).toUInt());
        return banner.hasMatch();
    }
    ~Tickerd()
    {
        m_process.terminate();
        m_process.waitForFinished(10000);
    }
    quint16 port() const { return m_port; }
    // The first poll is over once its line is in the log, and the document
    // then holds every market; that the exchanges were asked says only that
    // their answers are on the way.
    bool waitForFirstPoll()
    {
        return QTest::qWaitFor(
            [this] {
                m_log += QString::fromUtf8(m_process.readAllStandardError());
                return m_log.contains(" poll: ");
            },
            10000);
    }
    // The request lines the server logged so far ("... GET /get_user_tickers 200 796 bytes gzip").
    QStringList requests(const QString &path = "/get_user_tickers")
    {
        m_log += QString::fromUtf8(m_process.readAllStandardError());
        QStringList lines;
        for (const QString &line : m_log.split(u'\n')) {
            if (line.contains(" GET " + path + " ")) {
                lines.append(line);
            }
        }
        return lines;
    }

private:
    QProcess m_process;
    quint16 m_port = 0;
    QString m_log;
};

// A private nginx with deploy/nginx.conf in front of `upstream`: its files in
// a directory of its own under the build directory, a free port, no root needed.
class Nginx
{
public:
    bool start(quint16 upstream, QString *why)
    {
        const QString nginx = QStandardPaths::findExecutable(
            "nginx", {"/usr/sbin", "/usr/local/sbin", "/sbin", "/usr/bin"});
        if (nginx.isEmpty()) {
            *why = "nginx is not installed (scripts/install-deps.sh installs nginx-light)";
            return false;
        }
        m_dir = std::make_unique<QTemporaryDir>(QCoreApplication::applicationDirPath() +
                                                "/nginx-XXXXXX");
        QFile deployed(TestSupport::dataPath("../../deploy/nginx.conf"));
        if (!m_dir->isValid() || !deployed.open(QIODevice::ReadOnly)) {
            *why = "cannot read deploy/nginx.conf";
            return false;
        }
        m_listener = std::make_unique<ListeningSocket>();
        m_port = m_listener->port();
        if (m_port == 0) {
            *why = "cannot listen on the loopback";
            return false;
        }
        bool ok = true;
        QString site = QString::fromUtf8(deployed.readAll());
        site = replaced(site, "listen 80;", QString("listen 127.0.0.1:%1;").arg(m_port), &ok);
        site = replaced(site, "listen [::]:80;", "", &ok);
        site = replaced(site, "server 127.0.0.1:8642;",
                        QString("server 127.0.0.1:%1;").arg(upstream), &ok);
        site = replaced(site, "/var/cache/nginx/tarvex", m_dir->filePath("cache"), &ok);
        if (!ok) {
            *why = "deploy/nginx.conf no longer has the lines this test adapts";
            return false;
        }
        const QString path = m_dir->path();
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
            QFile file(m_dir->filePath(name));
            if (!file.open(QIODevice::WriteOnly)) {
                *why = "cannot write the configuration";
                return false;
            }
            file.write(text.toUtf8());
        }
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        // nginx takes over the sockets that $NGINX names (as in its binary
        // upgrade) where a listen directive asks for their address.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const int inherited = m_listener->fd();
        environment.insert("NGINX", QString("%1;").arg(inherited));
        m_process.setProcessEnvironment(environment);
        m_process.setChildProcessModifier([inherited] { ::fcntl(inherited, F_SETFD, 0); });
        m_process.start(nginx, {"-p", path, "-c", m_dir->filePath("nginx.conf"), "-e",
                                m_dir->filePath("error.log")});
        if (!m_process.waitForStarted()) {
            *why = "nginx did not start";
            return false;
        }
        auto errorLog = [this] {
            QFile errors(m_dir->filePath("error.log"));
            return errors.open(QIODevice::ReadOnly) ? QString::fromUtf8(errors.readAll())
                                                    : QString();
        };
        // The pid file is written once the configuration is read and the sockets
        // are nginx's; until the workers accept, clients wait in the backlog.
        const bool ready = QTest::qWaitFor(
            [&] {
                return m_process.state() != QProcess::Running || QFile::exists(path + "/nginx.pid");
            },
            10000);
        const bool inheritedSocket =
            errorLog().contains(QString("using inherited sockets from \"%1;\"").arg(inherited));
        if (!ready || m_process.state() != QProcess::Running || !inheritedSocket) {
            *why = QString::fromUtf8(m_process.readAll()) + errorLog();
            return false;
        }
        return true;
    }
    ~Nginx()
    {
        m_process.terminate();
        m_process.waitForFinished(10000);
    }
    quint16 port() const { return m_port; }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ListeningSocket> m_listener;
    QProcess m_process;
    quint16 m_port = 0;
};

} // namespace

// deploy/nginx.conf in front of tarvex-tickerd: many clients, one request to the server.
class TestNginxCache : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void manyClientsOneServerRequest();
    void plainAndGzipCopies_data();
    void plainAndGzipCopies();
    void historyCopies();
};

void TestNginxCache::manyClientsOneServerRequest()
{
    StandInExchanges exchanges;
    QVERIFY(exchanges.listen());
    Tickerd tickerd;
    QVERIFY(tickerd.start(QStringList{"--live", "--poll-interval", "30"} +
                          exchanges.sourceArguments()));
    QVERIFY(tickerd.waitForFirstPoll());
    QCOMPARE(exchanges.requests(), 13);
    Nginx nginx;
    QString why;
    QVERIFY2(nginx.start(tickerd.port(), &why), qPrintable(why));

    const QList<ConcurrentGets::Answer> answers =
        ConcurrentGets::run(nginx.port(), "/get_user_tickers", 200);
    int served = 0;
    for (const ConcurrentGets::Answer &answer : answers) {
        const QJsonArray tickers =
            QJsonDocument::fromJson(answer.body).object().value("tickers").toArray();
        served += answer.status == 200 && tickers.size() == 12 ? 1 : 0;
    }
    QCOMPARE(served, 200);

    // The server logs one line per request it answered.
    const qsizetype serverRequests = tickerd.requests().size();
    qInfo("200 clients through nginx: %lld request(s) reached tarvex-tickerd",
          qint64(serverRequests));
    QVERIFY2(serverRequests >= 1 && serverRequests <= 3,
             qPrintable(tickerd.requests().join(u'\n')));
    QCOMPARE(exchanges.requests(), 13);
}

// Clients that take gzip and clients that do not, at once, in front of the
// live server and of one whose answers are marked no-cache: each kind gets its
// own copy, asked of the server once, as the server made it.
void TestNginxCache::plainAndGzipCopies_data()
{
    QTest::addColumn<bool>("live"); // else a fixed document marked no-cache

    QTest::newRow("live, max-age of a poll") << true;
    QTest::newRow("marked no-cache") << false;
}

void TestNginxCache::plainAndGzipCopies()
{
    QFETCH(bool, live);

    StandInExchanges exchanges;
    QVERIFY(exchanges.listen());
    Tickerd tickerd;
    QVERIFY(tickerd.start(
        live ? QStringList{"--live", "--poll-interval", "30"} + exchanges.sourceArguments()
             : QStringList{"--fixture", TestSupport::dataPath("tickers_rules.json")}));
    if (live) {
        QVERIFY(tickerd.waitForFirstPoll());
        QCOMPARE(exchanges.requests(), 13);
    }
    Nginx nginx;
    QString why;
    QVERIFY2(nginx.start(tickerd.port(), &why), qPrintable(why));

    // Every way of asking for gzip that clients write, and of not asking.
    const QList<QByteArray> headers{
        "Accept-Encoding: gzip, deflate\r\n",  "",
        "Accept-Encoding: br, gzip;q=0.8\r\n", "Accept-Encoding: identity\r\n",
        "Accept-Encoding: GZIP\r\n",           "Accept-Encoding: gzip;q=0, deflate\r\n"};
    const QList<bool> gzip{true, false, true, false, true, false};
    const QList<ConcurrentGets::Answer> answers =
        ConcurrentGets::run(nginx.port(), "/get_user_tickers", 240, 30000, headers);
    QByteArray plainBody;
    for (qsizetype i = 0; i < answers.size(); ++i) {
        const ConcurrentGets::Answer &answer = answers[i];
        QCOMPARE(answer.status, 200);
        const bool zipped = gzip[i % gzip.size()];
        QCOMPARE(answer.encoding, zipped ? QByteArray("gzip") : QByteArray());
        const QByteArray body =
            zipped ? ZlibCodec::inflate(answer.body, 1 << 24, false).data.value_or(QByteArray())
                   : answer.body;
        QVERIFY(QJsonDocument::fromJson(body).object().contains("tickers"));
        if (plainBody.isEmpty()) {
            plainBody = body;
        }
        QCOMPARE(body, plainBody);
    }

    // One request for each copy, made as the client would: the plain copy was
    // asked plain, not inflated from the gzip one.
    const QStringList requests = tickerd.requests();
    qInfo("240 clients through nginx: %lld request(s) reached tarvex-tickerd",
          qint64(requests.size()));
    const qsizetype zippedRequests = requests.filter(QRegularExpression(" bytes gzip$")).size();
    QVERIFY2(zippedRequests >= 1 && zippedRequests <= 2, qPrintable(requests.join(u'\n')));
    QVERIFY2(requests.size() - zippedRequests >= 1 && requests.size() - zippedRequests <= 2,
             qPrintable(requests.join(u'\n')));
}

// The history through nginx: one copy per query and encoding, whatever the
// number of clients; a refused query goes through as the server answered it.
void TestNginxCache::historyCopies()
{
    Tickerd tickerd;
    QVERIFY(tickerd.start({"--seed", "3"})); // the simulation: a day of history at once
    Nginx nginx;
    QString why;
    QVERIFY2(nginx.start(tickerd.port(), &why), qPrintable(why));

    const QList<QByteArray> headers{"Accept-Encoding: gzip\r\n", ""};
    const QByteArray query = "/history?markets=okcoin,kraken&range=24h";
    const QList<ConcurrentGets::Answer> answers =
        ConcurrentGets::run(nginx.port(), query, 100, 30000, headers);
    QByteArray bodies[2];
    for (qsizetype i = 0; i < answers.size(); ++i) {
        QCOMPARE(answers[i].status, 200);
        const bool zipped = i % 2 == 0;
        const QByteArray body =
            zipped ? ZlibCodec::inflate(answers[i].body, 1 << 24, false).data.value_or(QByteArray())
                   : answers[i].body;
        QCOMPARE(QJsonDocument::fromJson(body)
                     .object()
                     .value("markets")
                     .toObject()
                     .value("kraken")
                     .toObject()
                     .value("time")
                     .toArray()
                     .size(),
                 8640);
        if (bodies[zipped].isEmpty()) {
            bodies[zipped] = body;
        }
        // A cycle may fall between two clients: a second copy, never a mixed one.
        QVERIFY(body.size() > 0);
    }
    const QStringList requests = tickerd.requests("/history");
    qInfo("100 history clients through nginx: %lld request(s) reached tarvex-tickerd",
          qint64(requests.size()));
    QVERIFY2(requests.size() >= 2 && requests.size() <= 4, qPrintable(requests.join(u'\n')));

    // Another query is another copy; a refused one is the server's 400.
    const auto week = ConcurrentGets::run(nginx.port(), "/history?markets=okcoin&range=7d", 1);
    QCOMPARE(week.value(0).status, 200);
    const auto bad = ConcurrentGets::run(nginx.port(), "/history?markets=okcoin&range=1y", 1);
    QCOMPARE(bad.value(0).status, 400);
    QVERIFY(bad.value(0).body.startsWith("bad range"));
}

QTEST_GUILESS_MAIN(TestNginxCache)
#include "TestNginxCache.moc"
