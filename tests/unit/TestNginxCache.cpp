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
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

namespace {

quint16 freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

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
    QVERIFY(QTest::qWaitFor([&] { return exchanges.requests() == 13; }, 10000));

    // A private nginx: its files under the build directory, a free port, no root needed.
    QTemporaryDir dir(QCoreApplication::applicationDirPath() + "/nginx-XXXXXX");
    QVERIFY(dir.isValid());
    QFile deployed(TestSupport::dataPath("../../deploy/nginx.conf"));
    QVERIFY(deployed.open(QIODevice::ReadOnly));
    const quint16 port = freePort();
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
    server.start(nginx,
                 {"-p", path, "-c", dir.filePath("nginx.conf"), "-e", dir.filePath("error.log")});
    QVERIFY(server.waitForStarted());
    const bool listening = QTest::qWaitFor(
        [&] {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, port);
            return probe.waitForConnected(200);
        },
        10000);
    QFile errors(dir.filePath("error.log"));
    auto errorLog = [&] {
        return errors.open(QIODevice::ReadOnly) ? QString::fromUtf8(errors.readAll()) : QString();
    };
    QVERIFY2(listening, qPrintable(server.readAll() + errorLog()));

    const QList<ConcurrentGets::Answer> answers =
        ConcurrentGets::run(port, "/get_user_tickers", 200);
    int served = 0;
    for (const ConcurrentGets::Answer &answer : answers) {
        const QJsonArray tickers =
            QJsonDocument::fromJson(answer.body).object().value("tickers").toArray();
        served += answer.status == 200 && tickers.size() == 12 ? 1 : 0;
    }
    QCOMPARE(served, 200);

    // The server logs one line per request it answered.
    const QString log = QString::fromUtf8(tickerd.readAllStandardError());
    const qsizetype serverRequests = log.count("GET /get_user_tickers");
    qInfo("200 clients through nginx: %lld request(s) reached tarvex-tickerd",
          qint64(serverRequests));
    QVERIFY2(serverRequests >= 1 && serverRequests <= 3, qPrintable(log));
    QCOMPARE(exchanges.requests(), 13);

    server.terminate();
    QVERIFY(server.waitForFinished(10000));
    tickerd.terminate();
    QVERIFY(tickerd.waitForFinished(10000));
}

QTEST_GUILESS_MAIN(TestNginxCache)
#include "TestNginxCache.moc"
