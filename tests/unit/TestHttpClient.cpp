#include "net/HttpClient.h"
#include "net/ZlibCodec.h"
#include "support/LoopbackHttpServer.h"
#include "support/LoopbackUnixHttpServer.h"
#include "support/ScopedCurlEnvironment.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <memory>

using namespace std::chrono_literals;

namespace {

struct Outcome
{
    int successes = 0;
    int failures = 0;
    QByteArray body;
    QString error;
};

// Runs one GET and waits for its handler, then a little longer so that a
// second, wrong handler call would be seen.
std::shared_ptr<Outcome> fetch(HttpClient &client, const QString &path = QStringLiteral("x"))
{
    auto outcome = std::make_shared<Outcome>();
    client.get(
        path,
        [outcome](const QByteArray &body) {
            ++outcome->successes;
            outcome->body = body;
        },
        [outcome](const HttpClient::Error &error) {
            ++outcome->failures;
            outcome->error = error.description;
        });
    const bool answered =
        QTest::qWaitFor([&] { return outcome->successes + outcome->failures > 0; }, 20000);
    Q_UNUSED(answered); // the callers' counts say what happened
    QTest::qWait(50);
    return outcome;
}

QByteArray fileContents(const QString &name)
{
    QFile file(TestSupport::dataPath(name));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

const QByteArray kDocument = R"({"tickers": [], "time": "2013-12-18 16:04:05"})";

} // namespace

class TestHttpClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void success_data();
    void success();
    void failure_data();
    void failure();
    void headersInOrderOnTheWire();
    void pathResolvesBelowBase_data();
    void pathResolvesBelowBase();
    void concurrentRequestsAreNotSerialised();
    void redirects_data();
    void redirects();
    void keepAlive_data();
    void keepAlive();
    void parallelRoundsKeepTheirConnections();
    void retryOnceOnAClosedKeptConnection_data();
    void retryOnceOnAClosedKeptConnection();
    void retryAtEveryRefreshOnAClosedKeptConnection();
    void noHandlerOnceDestroyed();
    void unixSocket_data();
    void unixSocket();
    void unixSocketFailureNamesTheSocket();
    void unusableBaseUrl_data();
    void unusableBaseUrl();
};

void TestHttpClient::success_data()
{
    QTest::addColumn<QByteArray>("response");
    QTest::addColumn<QByteArray>("expected");

    using S = LoopbackHttpServer;
    const QByteArray gzip = ZlibCodec::compress(kDocument, ZlibCodec::Format::Gzip);
    const QByteArray zlib = ZlibCodec::compress(kDocument, ZlibCodec::Format::Zlib);
    const QByteArray raw = ZlibCodec::compress(kDocument, ZlibCodec::Format::RawDeflate);
    const QByteArray half1 = ZlibCodec::compress(kDocument.left(10), ZlibCodec::Format::Gzip);
    const QByteArray half2 = ZlibCodec::compress(kDocument.mid(10), ZlibCodec::Format::Gzip);

    QTest::newRow("plain 200") << S::response(200, kDocument) << kDocument;
    QTest::newRow("any content type")
        << S::response(200, kDocument, {{"Content-Type", "text/html"}}) << kDocument;
    QTest::newRow("204 no body") << S::response(204, {}) << QByteArray();
    QTest::newRow("204 with an encoding but no body")
        << S::response(204, {}, {{"Content-Encoding", "gzip"}}) << QByteArray();
    QTest::newRow("299") << S::response(299, kDocument) << kDocument;
    QTest::newRow("gzip") << S::response(200, gzip, {{"Content-Encoding", "gzip"}}) << kDocument;
    QTest::newRow("x-gzip") << S::response(200, gzip, {{"Content-Encoding", "x-gzip"}})
                            << kDocument;
    QTest::newRow("deflate as zlib")
        << S::response(200, zlib, {{"Content-Encoding", "deflate"}}) << kDocument;
    QTest::newRow("deflate raw") << S::response(200, raw, {{"Content-Encoding", "deflate"}})
                                 << kDocument;
    QTest::newRow("two gzip members")
        << S::response(200, half1 + half2, {{"Content-Encoding", "gzip"}}) << kDocument;
    // The first member fills the room the last one's size trailer suggested.
    const QByteArray long1(40000, 'a');
    const QByteArray long2(40000, 'b');
    QTest::newRow("two gzip members past the first room")
        << S::response(200,
                       ZlibCodec::compress(long1, ZlibCodec::Format::Gzip) +
                           ZlibCodec::compress(long2, ZlibCodec::Format::Gzip),
                       {{"Content-Encoding", "gzip"}})
        << long1 + long2;
    QTest::newRow("gzip made by gzip(1)")
        << S::response(200, fileContents("tickers_rules.json.gz"), {{"Content-Encoding", "gzip"}})
        << fileContents("tickers_rules.json");
    QTest::newRow("chunked") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n"
                                           "Connection: close\r\n\r\n"
                                           "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n")
                             << QByteArray("hello world");
    QTest::newRow("chunked with extensions and trailers")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                      "5;a=1\r\nhello\r\n6 ;b\r\n world\r\n0\r\nX-Sum: 1\r\n\r\n")
        << QByteArray("hello world");
    QTest::newRow("HTTP/1.0 until close")
        << QByteArray("HTTP/1.0 200 OK\r\n\r\n") + kDocument << kDocument;
}

void TestHttpClient::success()
{
    QFETCH(QByteArray, response);
    QFETCH(QByteArray, expected);

    LoopbackHttpServer server;
    QVERIFY(server.listen());
    server.setResponder(LoopbackHttpServer::raw(response));
    HttpClient client(server.baseUrl());

    const auto outcome = fetch(client);
    QCOMPARE(outcome->failures, 0);
    QCOMPARE(outcome->successes, 1);
    QCOMPARE(outcome->body, expected);
}

void TestHttpClient::failure_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QByteArray>("response");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<QString>("expected");

    using S = LoopbackHttpServer;
    const qint64 cap = HttpClient::kDefaultBodyLimit;
    const QByteArray gzip = ZlibCodec::compress(kDocument, ZlibCodec::Format::Gzip);
    QByteArray damaged = gzip;
    damaged[12] = char(damaged[12] ^ 0x5a);
    damaged[13] = char(damaged[13] ^ 0x5a);
    const QByteArray bomb =
        ZlibCodec::compress(QByteArray(1024 * 1024, '0'), ZlibCodec::Format::Gzip, 9);
    const QByteArray big(4096, 'x');

    QTest::newRow("500") << "raw" << S::response(500, kDocument) << cap
                         << "server replied: Internal Server Error";
    QTest::newRow("404") << "raw" << S::response(404, {}) << cap << "server replied: Not Found";
    QTest::newRow("Content-Length longer than body")
        << "raw" << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nshort") << cap
        << "closed";
    QTest::newRow("truncated gzip")
        << "raw" << S::response(200, gzip.left(gzip.size() / 2), {{"Content-Encoding", "gzip"}})
        << cap << "truncated";
    QTest::newRow("damaged gzip") << "raw"
                                  << S::response(200, damaged, {{"Content-Encoding", "gzip"}})
                                  << cap << "damaged";
    QTest::newRow("unsupported encoding")
        << "raw" << S::response(200, kDocument, {{"Content-Encoding", "br"}}) << cap
        << "unsupported encoding";
    QTest::newRow("announced past the cap")
        << "raw" << S::response(200, big) << qint64(1024) << "announces 4096 bytes";
    QTest::newRow("inflates past the cap")
        << "raw" << S::response(200, bomb, {{"Content-Encoding", "gzip"}}) << qint64(64 * 1024)
        << "decompressed body is larger than 65536";
    // Ends on the cap, well before the deadline, although the body never ends.
    QTest::newRow("endless body past the cap")
        << "endless" << QByteArray("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n")
        << qint64(1024 * 1024) << "larger than 1048576";
    QTest::newRow("never answers") << "silent" << QByteArray() << cap << "timed out after 1 s";
    QTest::newRow("trickles") << "trickle"
                              << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n")
                              << cap << "timed out after 1 s";
    QTest::newRow("refused") << "refused" << QByteArray() << cap << "refused";
    QTest::newRow("conflicting Content-Length")
        << "raw" << S::response(200, kDocument, {{"Content-Length", "3, 4"}}) << cap
        << "conflicting Content-Length";
    QTest::newRow("Content-Length beside chunked")
        << "raw"
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n"
                      "\r\n5\r\nhello\r\n0\r\n\r\n")
        << cap << "Content-Length beside Transfer-Encoding";
    QTest::newRow("head past 64 KiB")
        << "raw" << S::response(200, kDocument, {{"X-Padding", QByteArray(64 * 1024, 'a')}}) << cap
        << "head larger than 65536";
}

void TestHttpClient::failure()
{
    QFETCH(QString, mode);
    QFETCH(QByteArray, response);
    QFETCH(qint64, limit);
    QFETCH(QString, expected);

    LoopbackHttpServer server;
    QVERIFY(server.listen());
    if (mode == "raw") {
        server.setResponder(LoopbackHttpServer::raw(response));
    } else if (mode == "endless") {
        server.setResponder(LoopbackHttpServer::endless(response));
    } else if (mode == "trickle") {
        server.setResponder(LoopbackHttpServer::trickle(response, 200));
    } else {
        server.setResponder(LoopbackHttpServer::silent());
    }
    QUrl base = server.baseUrl();
    if (mode == "refused") {
        LoopbackHttpServer closed;
        QVERIFY(closed.listen());
        base = closed.baseUrl();
    }

    HttpClient client(base);
    client.setDeadline(1s);
    client.setBodyLimit(limit);
    const auto outcome = fetch(client);
    QCOMPARE(outcome->successes, 0);
    QCOMPARE(outcome->failures, 1);
    if (!outcome->error.contains(expected, Qt::CaseInsensitive)) {
        QFAIL(qPrintable("unexpected error: " + outcome->error));
    }
    // Every failure says which address failed.
    const QString url = base.resolved(QUrl("x")).toDisplayString();
    QVERIFY2(outcome->error.contains(url), qPrintable(outcome->error));
}

void TestHttpClient::headersInOrderOnTheWire()
{
    LoopbackHttpServer server;
    QVERIFY(server.listen());
    server.setResponder(LoopbackHttpServer::respond(200, kDocument));
    HttpClient client(server.baseUrl());
    client.setDefaultHeader("X-First", "1");
    client.setDefaultHeader("X-Second", "2");
    client.setDefaultHeader("x-first", "replaced");
    client.setDefaultHeader("X-Empty", "");
    client.setDefaultHeader("X-Injected", "1\r\nX-Evil: 1");

    QCOMPARE(fetch(client)->successes, 1);
    QCOMPARE(server.requests().size(), 1);
    const QList<QByteArray> lines = LoopbackHttpServer::headerLines(server.requests().first());
    const qsizetype first = lines.indexOf("X-First: replaced");
    const qsizetype second = lines.indexOf("X-Second: 2");
    QVERIFY2(first >= 0 && second > first, server.requests().first().constData());
    QCOMPARE(
        std::count_if(lines.begin(), lines.end(),
                      [](const QByteArray &line) { return line.toLower().startsWith("x-first:"); }),
        1);
    QVERIFY(lines.contains("User-Agent: " + HttpClient::userAgent()));
    QVERIFY(HttpClient::userAgent().startsWith("Tarvex/"));
    // Without an Accept-Encoding of the caller's, the client still inflates itself.
    QVERIFY(lines.contains("Accept-Encoding: gzip, deflate"));
    // All of it: nothing of libcurl's own (no Accept), no line the caller's values could start.
    const QList<QByteArray> expected = {
        "Host: 127.0.0.1:" + QByteArray::number(server.baseUrl().port()),
        "X-First: replaced",
        "X-Second: 2",
        "X-Empty:",
        "Accept-Encoding: gzip, deflate",
        "User-Agent: " + HttpClient::userAgent(),
    };
    QCOMPARE(lines, expected);
}

void TestHttpClient::pathResolvesBelowBase_data()
{
    QTest::addColumn<QString>("basePath");
    QTest::addColumn<QByteArray>("requestLine");

    QTest::newRow("root") << "/" << QByteArray("GET /get_user_tickers HTTP/1.1");
    QTest::newRow("folder") << "/api/" << QByteArray("GET /api/get_user_tickers HTTP/1.1");
    QTest::newRow("no closing slash") << "/api" << QByteArray("GET /api/get_user_tickers HTTP/1.1");
}

void TestHttpClient::pathResolvesBelowBase()
{
    QFETCH(QString, basePath);
    QFETCH(QByteArray, requestLine);

    LoopbackHttpServer server;
    QVERIFY(server.listen());
    server.setResponder(LoopbackHttpServer::respond(200, kDocument));
    QUrl base = server.baseUrl();
    base.setPath(basePath);
    HttpClient client(base);
    QCOMPARE(fetch(client, "get_user_tickers")->successes, 1);
    QCOMPARE(server.requests().first().split('\r').first(), requestLine);
}

void TestHttpClient::concurrentRequestsAreNotSerialised()
{
    LoopbackHttpServer server;
    QVERIFY(server.listen());
    server.setResponder(LoopbackHttpServer::silent());
    HttpClient client(server.baseUrl());
    client.setDeadline(20s);

    int failures = 0;
    for (int i = 0; i < 3; ++i) {
        client.get(
            "x", [](const QByteArray &) {}, [&](const HttpClient::Error &) { ++failures; });
    }
    // All three are on the wire at once, none waiting for another.
    QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 3, 10000);
    QCOMPARE(failures, 0);
}

void TestHttpClient::redirects_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<bool>("followed");
    QTest::addColumn<int>("requests"); // that reach the server (or the proxy)
    QTest::addColumn<bool>("proxied"); // through a forward proxy from http_proxy
    QTest::addColumn<bool>("closes");  // after each reply, without saying so

    for (const bool proxied : {false, true}) {
        const auto row = [proxied](const char *name) {
            return &QTest::newRow(
                qPrintable(QString::fromLatin1(name) + (proxied ? ", through a proxy" : "")));
        };
        *row("same origin, relative") << "/moved" << true << 2 << proxied << false;
        *row("same origin, absolute") << "{self}moved" << true << 2 << proxied << false;
        *row("same origin, two hops") << "/hop" << true << 3 << proxied << false;
        // Each reply on a connection of its own: none of them may fail unsaid.
        *row("same origin, two hops, the server closing after each reply")
            << "/hop" << true << 3 << proxied << true;
        *row("ten hops") << "/hops/8" << true << 11 << proxied << false;
        *row("eleven hops") << "/hops/9" << false << 11 << proxied << false;
        *row("another host") << "{otherHost}moved" << false << 1 << proxied << false;
        *row("another host, the same port")
            << "http://127.0.0.2:{selfPort}/moved" << false << 1 << proxied << false;
        *row("another name, the same port")
            << "http://localhost:{selfPort}/moved" << false << 1 << proxied << false;
        *row("another port") << "{otherPort}moved" << false << 1 << proxied << false;
        *row("another scheme") << "https://127.0.0.1:{selfPort}/moved" << false << 1 << proxied
                               << false;
        *row("no address") << "http://" << false << 1 << proxied << false;
    }
}

void TestHttpClient::redirects()
{
    QFETCH(QString, location);
    QFETCH(bool, followed);
    QFETCH(int, requests);
    QFETCH(bool, proxied);
    QFETCH(bool, closes);

    LoopbackHttpServer server;
    LoopbackHttpServer proxy;
    LoopbackHttpServer otherHost;
    LoopbackHttpServer samePort;
    LoopbackHttpServer otherPort;
    QVERIFY(server.listen());
    QVERIFY(proxy.listen());
    auto port = quint16(server.baseUrl().port());
    QVERIFY(otherHost.listen(QHostAddress("127.0.0.2")));
    // The server's port, on 127.0.0.2; another program may hold it there.
    for (int attempt = 1; !samePort.listen(QHostAddress("127.0.0.2"), port); ++attempt) {
        QVERIFY(attempt < 20);
        server.close();
        QVERIFY(server.listen());
        port = quint16(server.baseUrl().port());
    }
    QVERIFY(otherPort.listen());
    const QByteArray moved = R"({"tickers": [], "time": "moved"})";
    for (LoopbackHttpServer *other : {&otherHost, &samePort, &otherPort}) {
        other->setResponder(LoopbackHttpServer::respond(200, moved));
    }
    location.replace("{self}", server.baseUrl().toString())
        .replace("{selfPort}", QString::number(port))
        .replace("{otherHost}", otherHost.baseUrl().toString())
        .replace("{otherPort}", otherPort.baseUrl().toString());
    // The origin's answers, also when a proxy forwards the request.
    const auto answer = [&](QTcpSocket *socket, const QByteArray &request) {
        const QByteArray target = request.split(' ').value(1);
        const QString path = QUrl::fromEncoded(target).path();
        const auto reply = [&](int status, const QByteArray &body,
                               const LoopbackHttpServer::Headers &headers) {
            QByteArray bytes = LoopbackHttpServer::response(status, body, headers);
            if (closes) {
                bytes.replace("Connection: close\r\n", "");
            }
            LoopbackHttpServer::raw(bytes)(socket, request);
        };
        if (path == u"/moved") {
            reply(200, moved, {});
        } else if (path == u"/hop") {
            reply(302, {}, {{"Location", "/moved"}});
        } else if (path.startsWith(u"/hops/")) {
            const int left = path.mid(6).toInt();
            reply(302, {},
                  {{"Location", left > 0 ? "/hops/" + QByteArray::number(left - 1) : "/moved"}});
        } else {
            reply(302, {}, {{"Location", location.toUtf8()}});
        }
    };
    (proxied ? proxy : server).setResponder(answer);

    const ScopedCurlEnvironment environment(
        proxied ? QStringList{"http_proxy=" + proxy.baseUrl().toString()} : QStringList{});
    HttpClient client(server.baseUrl());
    const auto outcome = fetch(client);
    QCOMPARE(outcome->successes, followed ? 1 : 0);
    QCOMPARE(outcome->failures, followed ? 0 : 1);
    if (followed) {
        QCOMPARE(outcome->body, moved);
    } else {
        QVERIFY2(outcome->error.contains(server.baseUrl().toString()), qPrintable(outcome->error));
    }
    const LoopbackHttpServer &reached = proxied ? proxy : server;
    QCOMPARE(reached.requests().size(), requests);
    QCOMPARE((proxied ? server : proxy).requests().size(), 0);
    // Nothing of ours, headers included, reaches another origin, directly or
    // through the proxy.
    for (const QByteArray &head : reached.requests()) {
        const QByteArray origin = proxied ? "GET " + server.baseUrl().toEncoded() : "GET /";
        QVERIFY2(head.startsWith(origin), head.constData());
    }
    QCOMPARE(otherHost.requests().size(), 0);
    QCOMPARE(samePort.requests().size(), 0);
    QCOMPARE(otherPort.requests().size(), 0);
}

void TestHttpClient::keepAlive_data()
{
    QTest::addColumn<QByteArray>("response");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<int>("connections"); // for two requests in a row

    const QByteArray ok = "HTTP/1.1 200 OK\r\n";
    QTest::newRow("Content-Length") << ok + "Content-Length: 5\r\n\r\nhello" << true << 1;
    QTest::newRow("chunked") << ok + "Transfer-Encoding: chunked\r\n\r\n5;x=y\r\nhello\r\n0\r\n"
                                     "X-Trailer: 1\r\n\r\n"
                             << true << 1;
    QTest::newRow("204") << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << true << 1;
    QTest::newRow("304, its length no body")
        << QByteArray("HTTP/1.1 304 Not Modified\r\nContent-Length: 5\r\n\r\n") << false << 1;
    QTest::newRow("404") << QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n")
                         << false << 1;
    QTest::newRow("HTTP/1.0 keep-alive")
        << QByteArray("HTTP/1.0 200 OK\r\nConnection: keep-alive\r\nContent-Length: 5\r\n\r\nhello")
        << true << 1;
    // The server leaves these open; the client must not use them again.
    QTest::newRow("Connection: close")
        << ok + "Connection: close\r\nContent-Length: 5\r\n\r\nhello" << true << 2;
    QTest::newRow("HTTP/1.0") << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello")
                              << true << 2;
    QTest::newRow("more than the response")
        << ok + "Content-Length: 5\r\n\r\nhello" + ok + "Content-Length: 0\r\n\r\n"
        << true << 2;
}

void TestHttpClient::keepAlive()
{
    QFETCH(QByteArray, response);
    QFETCH(bool, succeeds);
    QFETCH(int, connections);

    LoopbackHttpServer server;
    QVERIFY(server.listen());
    server.setKeepAlive(true);
    server.setResponder(LoopbackHttpServer::keepOpen(response));
    HttpClient client(server.baseUrl());
    client.setDeadline(5s);

    for (int i = 0; i < 2; ++i) {
        const auto outcome = fetch(client);
        QCOMPARE(outcome->successes, succeeds ? 1 : 0);
        QCOMPARE(outcome->failures, succeeds ? 0 : 1);
        if (succeeds) {
            QCOMPARE(outcome->body, response.contains("hello") ? QByteArray("hello") : "");
        }
    }
    QCOMPARE(server.requests().size(), 2);
    QCOMPARE(server.connectionCount(), connections);
}

void TestHttpClient::parallelRoundsKeepTheirConnections()
{
    LoopbackHttpServer server;
    QVERIFY(server.listen());
    server.setKeepAlive(true);
    server.setResponder(
        LoopbackHttpServer::keepOpen("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"));
    HttpClient client(server.baseUrl());
    client.setDeadline(5s);

    // A poller asks three paths at once, round after round.
    int successes = 0;
    for (int round = 1; round <= 3; ++round) {
        for (int i = 0; i < 3; ++i) {
            client.get(
                "x", [&](const QByteArray &) { ++successes; }, [](const HttpClient::Error &) {});
        }
        QTRY_COMPARE_WITH_TIMEOUT(successes, 3 * round, 10000);
    }
    QCOMPARE(server.requests().size(), 9);
    QCOMPARE(server.connectionCount(), 3);
}

void TestHttpClient::retryOnceOnAClosedKeptConnection_data()
{
    QTest::addColumn<int>("kept");              // connections kept from a first round
    QTest::addColumn<QByteArray>("deadAnswer"); // on a kept connection, then it closes
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<int>("requests"); // of the second round
    QTest::addColumn<int>("connections");

    QTest::newRow("closed before answering") << 1 << QByteArray() << true << 2 << 2;
    QTest::newRow("closed after the status line")
        << 1 << QByteArray("HTTP/1.1 200 OK\r\n") << false << 1 << 1;
    QTest::newRow("closed in the body")
        << 1 << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nshort") << false << 1
        << 1;
    // After a suspend every kept connection is dead, and each one only says
    // so when asked: the retry goes on a new one, not on the next dead one.
    QTest::newRow("every kept connection dead") << 6 << QByteArray() << true << 2 << 7;
}

void TestHttpClient::retryOnceOnAClosedKeptConnection()
{
    QFETCH(int, kept);
    QFETCH(QByteArray, deadAnswer);
    QFETCH(bool, succeeds);
    QFETCH(int, requests);
    QFETCH(int, connections);

    LoopbackHttpServer server;
    QVERIFY(server.listen());
    server.setKeepAlive(true);
    bool suspended = false;
    server.setResponder([&](QTcpSocket *socket, const QByteArray &) {
        if (suspended && socket->property("connection").toInt() <= kept) {
            // As a server whose idle time-out ended the connection just as the request came.
            socket->write(deadAnswer);
            socket->disconnectFromHost();
            return;
        }
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello");
    });
    HttpClient client(server.baseUrl());
    client.setDeadline(5s);

    int answered = 0;
    for (int i = 0; i < kept; ++i) {
        client.get(
            "x", [&](const QByteArray &) { ++answered; }, [](const HttpClient::Error &) {});
    }
    QTRY_COMPARE_WITH_TIMEOUT(answered, kept, 10000);
    QCOMPARE(server.connectionCount(), kept);

    suspended = true;
    const auto outcome = fetch(client);
    QCOMPARE(outcome->successes, succeeds ? 1 : 0);
    QCOMPARE(outcome->failures, succeeds ? 0 : 1);
    QVERIFY(succeeds || !outcome->error.isEmpty());
    QCOMPARE(server.requests().size() - kept, requests);
    QCOMPARE(server.connectionCount(), connections);
}

// A server whose idle time-out is the refresh interval ends the kept
// connection just as the next request comes, refresh after refresh: each
// request is asked again on a new connection, however many came before.
void TestHttpClient::retryAtEveryRefreshOnAClosedKeptConnection()
{
    LoopbackHttpServer server;
    QVERIFY(server.listen());
    server.setKeepAlive(true);
    server.setResponder([](QTcpSocket *socket, const QByteArray &) {
        const int asked = socket->property("asked").toInt() + 1;
        socket->setProperty("asked", asked);
        if (asked > 1) {
            socket->disconnectFromHost();
            return;
        }
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello");
    });
    HttpClient client(server.baseUrl());
    client.setDeadline(5s);
    constexpr int kRefreshes = 12;
    for (int refresh = 1; refresh <= kRefreshes; ++refresh) {
        const auto outcome = fetch(client);
        QVERIFY2(outcome->successes == 1,
                 qPrintable(QString::number(refresh) + u' ' + outcome->error));
    }
    QCOMPARE(server.connectionCount(), kRefreshes);
}

void TestHttpClient::noHandlerOnceDestroyed()
{
    LoopbackHttpServer server;
    QVERIFY(server.listen());
    server.setKeepAlive(true);
    server.setResponder(
        LoopbackHttpServer::keepOpen("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"));

    // Destroyed in its own handler, its connection kept for the next request.
    auto *client = new HttpClient(server.baseUrl());
    int calls = 0;
    client->get(
        "x",
        [&](const QByteArray &) {
            ++calls;
            delete client;
        },
        [&](const HttpClient::Error &) { ++calls; });
    QTRY_COMPARE(calls, 1);

    // Destroyed with a request in flight.
    server.setResponder(LoopbackHttpServer::silent());
    client = new HttpClient(server.baseUrl());
    client->get(
        "x", [&](const QByteArray &) { ++calls; }, [&](const HttpClient::Error &) { ++calls; });
    QTRY_COMPARE(server.requests().size(), 2);
    delete client;
    QTest::qWait(100);
    QCOMPARE(calls, 1);
}

void TestHttpClient::unixSocket_data()
{
    QTest::addColumn<QString>("baseUrl"); // {socket}: the server's socket
    QTest::addColumn<QByteArray>("requestLine");
    QTest::addColumn<bool>("proxyInEnvironment");

    QTest::newRow("socket") << "unix:{socket}" << QByteArray("GET /x HTTP/1.1") << false;
    QTest::newRow("socket and a path")
        << "unix:{socket}:/api/v1/" << QByteArray("GET /api/v1/x HTTP/1.1") << false;
    QTest::newRow("socket and a path without its closing slash")
        << "unix:{socket}:/api" << QByteArray("GET /api/x HTTP/1.1") << false;
    // libcurl never sends a socket's requests to a proxy.
    QTest::newRow("a proxy in the environment")
        << "unix:{socket}" << QByteArray("GET /x HTTP/1.1") << true;
}

void TestHttpClient::unixSocket()
{
    QFETCH(QString, baseUrl);
    QFETCH(QByteArray, requestLine);
    QFETCH(bool, proxyInEnvironment);

    LoopbackUnixHttpServer server("HTTP/1.1 200 OK\r\nContent-Length: " +
                                  QByteArray::number(kDocument.size()) + "\r\n\r\n" + kDocument);
    QVERIFY(server.listen());
    LoopbackHttpServer proxy;
    QVERIFY(proxy.listen());
    const ScopedCurlEnvironment environment(
        proxyInEnvironment ? QStringList{"http_proxy=" + proxy.baseUrl().toString(),
                                         "all_proxy=" + proxy.baseUrl().toString()}
                           : QStringList{});
    HttpClient client(QUrl(baseUrl.replace("{socket}", server.socketPath())));
    QCOMPARE(fetch(client)->body, kDocument);
    QCOMPARE(fetch(client)->body, kDocument);

    QCOMPARE(server.requests().size(), 2);
    QCOMPARE(server.connectionCount(), 1);
    QCOMPARE(proxy.requests().size(), 0);
    const QByteArray head = server.requests().first();
    QCOMPARE(head.left(head.indexOf("\r\n")), requestLine);
    QVERIFY2(LoopbackHttpServer::headerLines(head).contains("Host: localhost"), head.constData());
}

void TestHttpClient::unixSocketFailureNamesTheSocket()
{
    // Nobody listens there: the text names the socket, not "localhost".
    QTemporaryDir directory;
    QVERIFY(directory.isValid());
    const QString socket = directory.filePath("tickerd.sock");
    HttpClient client(QUrl("unix:" + socket + ":/api/"));
    const auto outcome = fetch(client);
    QCOMPARE(outcome->failures, 1);
    QVERIFY2(outcome->error.contains("unix:" + socket + ":/api/x"), qPrintable(outcome->error));
    QVERIFY2(!outcome->error.contains("localhost"), qPrintable(outcome->error));
}

void TestHttpClient::unusableBaseUrl_data()
{
    QTest::addColumn<QString>("baseUrl");

    QTest::newRow("no scheme") << "localhost:8642";
    QTest::newRow("ftp") << "ftp://127.0.0.1/";
    QTest::newRow("relative socket path") << "unix:tickerd.sock";
    QTest::newRow("socket with a host") << "unix://host/run/tickerd.sock";
    QTest::newRow("socket, a path without its slash") << "unix:/run/tickerd.sock:api/";
}

void TestHttpClient::unusableBaseUrl()
{
    QFETCH(QString, baseUrl);
    HttpClient client{QUrl(baseUrl)};
    const auto outcome = fetch(client);
    QCOMPARE(outcome->failures, 1);
    QVERIFY2(outcome->error.contains(baseUrl), qPrintable(outcome->error));
}

QTEST_GUILESS_MAIN(TestHttpClient)
#include "TestHttpClient.moc"
