// HttpClient in the environment that libcurl reads: proxies and a private
// trust store. Every row is decided twice on the same environment, by the
// curl tool and by the client, against loopback servers standing in as the
// server and the proxy; the client must reach whom curl reaches. The
// `proxied` and `trusted` columns say what curl 7.88 decided when the table
// was written; they stand in where the tool is not installed.
#include "net/HttpClient.h"
#include "support/CurlTool.h"
#include "support/LoopbackHttpServer.h"
#include "support/LoopbackTlsServer.h"
#include "support/ScopedCurlEnvironment.h"
#include "support/TestSupport.h"

#include <QTcpSocket>
#include <QTest>
#include <functional>
#include <memory>
#include <optional>

using namespace std::chrono_literals;

namespace {

const QByteArray kDocument = R"({"tickers": [], "time": "2013-12-18 16:04:05"})";

// Runs one GET and waits for its handler.
QString fetch(HttpClient &client)
{
    auto error = std::make_shared<std::optional<QString>>();
    client.get(
        QStringLiteral("x"), [error](const QByteArray &) { *error = QString(); },
        [error](const HttpClient::Error &failure) { *error = failure.description; });
    const bool answered = QTest::qWaitFor([&] { return error->has_value(); }, 20000);
    return answered ? **error : QStringLiteral("no answer");
}

// Who a GET reached, and what the proxy was asked.
struct Reached
{
    bool proxy = false;
    bool server = false;
    QByteArray requestLine;   // at the proxy, with the server's port as {port}
    QByteArray hostLine;      // at the proxy
    QByteArray authorization; // Proxy-Authorization at the proxy
    bool operator==(const Reached &) const = default;
};

QByteArray lineStarting(const QList<QByteArray> &lines, const QByteArray &start)
{
    for (const QByteArray &line : lines) {
        if (line.startsWith(start)) {
            return line;
        }
    }
    return {};
}

// A server (plain or TLS) and a proxy, fresh for one GET by `run`, which is
// given the server's URL and the environment with the proxy's address in it.
Reached reached(const QString &scheme, const QStringList &environment,
                const std::function<void(const QUrl &url, const QStringList &environment)> &run)
{
    LoopbackHttpServer plain;
    LoopbackTlsServer tls;
    LoopbackHttpServer proxy;
    plain.setResponder(LoopbackHttpServer::respond(200, kDocument));
    // A CONNECT is refused at once: who was asked is all this looks at.
    proxy.setResponder([](QTcpSocket *socket, const QByteArray &request) {
        if (request.startsWith("CONNECT ")) {
            LoopbackHttpServer::respond(403, {})(socket, request);
        } else {
            LoopbackHttpServer::respond(200, kDocument)(socket, request);
        }
    });
    const bool tlsTarget = scheme == u"https";
    if (!(tlsTarget ? tls.listen() : plain.listen()) || !proxy.listen()) {
        return {};
    }
    const QUrl base = tlsTarget ? tls.baseUrl() : plain.baseUrl();
    const QString proxyAddress = QStringLiteral("127.0.0.1:%1").arg(proxy.baseUrl().port());
    QStringList assignments;
    for (QString assignment : environment) {
        assignments.append(assignment.replace("{proxy}", proxyAddress));
    }
    // The server's certificate is trusted, so a direct https GET gets an answer.
    assignments.append("CURL_CA_BUNDLE=" + LoopbackTlsServer::certificatePath());
    run(base.resolved(QUrl("x")), assignments);

    Reached result;
    result.proxy = proxy.connectionCount() > 0;
    result.server = tlsTarget ? tls.requestCount() > 0 : !plain.requests().isEmpty();
    if (!proxy.requests().isEmpty()) {
        const QByteArray head = proxy.requests().first();
        const QList<QByteArray> lines = LoopbackHttpServer::headerLines(head);
        result.requestLine =
            head.left(head.indexOf("\r\n")).replace(QByteArray::number(base.port()), "{port}");
        result.hostLine =
            lineStarting(lines, "Host:").replace(QByteArray::number(base.port()), "{port}");
        result.authorization = lineStarting(lines, "Proxy-Authorization:");
    }
    return result;
}

} // namespace

class TestHttpClientEnvironment : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void proxiesAsCurlDecides_data();
    void proxiesAsCurlDecides();
    void trustAsCurlDecides_data();
    void trustAsCurlDecides();
};

void TestHttpClientEnvironment::proxiesAsCurlDecides_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QStringList>("environment"); // {proxy}: the proxy's host and port
    QTest::addColumn<bool>("proxied");

    const QString http = "http";
    const QString https = "https";
    const QString lower = "http_proxy=http://{proxy}";
    QTest::newRow("nothing set") << http << QStringList{} << false;
    QTest::newRow("http_proxy, an http URL") << http << QStringList{lower} << true;
    // curl takes no HTTP_PROXY from the environment: a CGI script's request could set it.
    QTest::newRow("HTTP_PROXY only, an http URL")
        << http << QStringList{"HTTP_PROXY=http://{proxy}"} << false;
    QTest::newRow("http_proxy only, an https URL") << https << QStringList{lower} << false;
    QTest::newRow("https_proxy, an https URL")
        << https << QStringList{"https_proxy=http://{proxy}"} << true;
    QTest::newRow("HTTPS_PROXY, an https URL")
        << https << QStringList{"HTTPS_PROXY=http://{proxy}"} << true;
    QTest::newRow("https_proxy only, an http URL")
        << http << QStringList{"https_proxy=http://{proxy}"} << false;
    QTest::newRow("NO_PROXY=*") << http << QStringList{lower, "NO_PROXY=*"} << false;
    QTest::newRow("no_proxy=*") << http << QStringList{lower, "no_proxy=*"} << false;
    QTest::newRow("no_proxy names the server")
        << http << QStringList{lower, "no_proxy=example.org,127.0.0.1"} << false;
    QTest::newRow("no_proxy names the server's network")
        << http << QStringList{lower, "no_proxy=127.0.0.0/8"} << false;
    QTest::newRow("no_proxy names another network")
        << http << QStringList{lower, "no_proxy=10.0.0.0/8"} << true;
    QTest::newRow("no_proxy names another host")
        << http << QStringList{lower, "no_proxy=example.org"} << true;
    QTest::newRow("all_proxy, an http URL")
        << http << QStringList{"all_proxy=http://{proxy}"} << true;
    QTest::newRow("ALL_PROXY, an http URL")
        << http << QStringList{"ALL_PROXY=http://{proxy}"} << true;
    QTest::newRow("ALL_PROXY, an https URL")
        << https << QStringList{"ALL_PROXY=http://{proxy}"} << true;
    QTest::newRow("all_proxy, NO_PROXY=*")
        << https << QStringList{"all_proxy=http://{proxy}", "NO_PROXY=*"} << false;
    QTest::newRow("a proxy with a user and password")
        << http << QStringList{"http_proxy=http://tarvex:s7cret@{proxy}"} << true;
    QTest::newRow("a proxy without a scheme") << http << QStringList{"http_proxy={proxy}"} << true;
}

void TestHttpClientEnvironment::proxiesAsCurlDecides()
{
    QFETCH(QString, scheme);
    QFETCH(QStringList, environment);
    QFETCH(bool, proxied);

    // What curl decides, where it is installed, is what the client must do.
    Reached expected;
    expected.proxy = proxied;
    expected.server = !proxied;
    const bool witnessed = CurlTool::isInstalled();
    if (witnessed) {
        expected =
            reached(scheme, environment, [](const QUrl &url, const QStringList &assignments) {
                QVERIFY(CurlTool::fetch(url, assignments));
            });
    }
    const Reached ours =
        reached(scheme, environment, [](const QUrl &url, const QStringList &assignments) {
            const ScopedCurlEnvironment scoped(assignments);
            HttpClient client(url.resolved(QUrl("/")));
            client.setDeadline(10s);
            const QString error = fetch(client);
            QVERIFY2(error != u"no answer", qPrintable(url.toString()));
        });
    QCOMPARE(ours.proxy, expected.proxy);
    QCOMPARE(ours.server, expected.server);
    if (!witnessed) {
        QSKIP("no curl tool here: checked against the recorded decision only");
    }
    // The same request to the proxy: absolute form or CONNECT, host, credentials.
    QCOMPARE(ours.requestLine, expected.requestLine);
    QCOMPARE(ours.hostLine, expected.hostLine);
    QCOMPARE(ours.authorization, expected.authorization);
    // The table says what curl decides.
    QCOMPARE(expected.proxy, proxied);
}

void TestHttpClientEnvironment::trustAsCurlDecides_data()
{
    QTest::addColumn<QStringList>("environment"); // {cert}: the server's, {other}: another
    QTest::addColumn<bool>("trusted");

    QTest::newRow("the system's store only") << QStringList{} << false;
    QTest::newRow("CURL_CA_BUNDLE") << QStringList{"CURL_CA_BUNDLE={cert}"} << true;
    QTest::newRow("SSL_CERT_FILE") << QStringList{"SSL_CERT_FILE={cert}"} << true;
    QTest::newRow("CURL_CA_BUNDLE before SSL_CERT_FILE")
        << QStringList{"CURL_CA_BUNDLE={other}", "SSL_CERT_FILE={cert}"} << false;
    QTest::newRow("another authority") << QStringList{"SSL_CERT_FILE={other}"} << false;
}

void TestHttpClientEnvironment::trustAsCurlDecides()
{
    QFETCH(QStringList, environment);
    QFETCH(bool, trusted);
    for (QString &assignment : environment) {
        assignment.replace("{cert}", LoopbackTlsServer::certificatePath())
            .replace("{other}", TestSupport::dataPath("tls/other-ca.crt"));
    }

    // What curl decides, where it is installed, is what the client must do.
    bool expected = trusted;
    const bool witnessed = CurlTool::isInstalled();
    if (witnessed) {
        LoopbackTlsServer witness;
        QVERIFY(witness.listen());
        QVERIFY(CurlTool::fetch(witness.baseUrl().resolved(QUrl("x")), environment));
        expected = witness.requestCount() > 0;
    }

    LoopbackTlsServer server;
    QVERIFY(server.listen());
    QString first;
    QString second;
    {
        const ScopedCurlEnvironment scoped(environment);
        HttpClient client(server.baseUrl());
        client.setDeadline(10s);
        first = fetch(client);
        second = fetch(client);
    }
    if (expected) {
        QCOMPARE(first, QString());
        QCOMPARE(second, QString());
        QCOMPARE(server.connectionCount(), 1);
        QCOMPARE(server.requestCount(), 2);
    } else {
        QVERIFY2(first.contains(server.baseUrl().resolved(QUrl("x")).toDisplayString()),
                 qPrintable(first));
        QVERIFY(!second.isEmpty());
        // Nothing was sent to a server we could not verify.
        QCOMPARE(server.requestCount(), 0);
    }
    if (!witnessed) {
        QSKIP("no curl tool here: checked against the recorded decision only");
    }
    QCOMPARE(expected, trusted);
}

QTEST_GUILESS_MAIN(TestHttpClientEnvironment)
#include "TestHttpClientEnvironment.moc"
