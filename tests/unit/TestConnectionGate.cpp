#include "TickerServer.h"
#include "documents/FixtureTickerSource.h"
#include "support/RawHttpClient.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <arpa/inet.h>
#include <memory>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

// What reaches a client on the wire when it misbehaves, or when many do:
// the ticker server with its connection gate, on loopback.
namespace {

// Gives an empty array if the file cannot be opened. The same bytes feed the server's source and
// serve as the expected body.
QByteArray fixture()
{
    QFile file(TestSupport::dataPath("tickers_rules.json"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Plain descriptors, for the many connections a QTcpSocket each would make heavy.
class Crowd
{
public:
    // Closes whatever has not left yet, so a test that fails halfway does not hold on to its
    // connections.
    ~Crowd()
    {
        for (const int fd : m_fds) {
            ::close(fd);
        }
    }
    // Opens one blocking connection from the given loopback address and sends the bytes without
    // waiting for an answer. Success means that the system connected and took all the bytes, not
    // that the server has looked at them.
    bool join(quint16 port, const QByteArray &send, const char *from = "127.0.0.1")
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            return false;
        }
        // Stored before anything can fail, so the destructor also closes a socket whose bind or
        // connect went wrong.
        m_fds.push_back(fd);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &address.sin_addr);
        // The port is still zero here, so the system picks a free source port; only the source
        // address is fixed. The same structure is then refilled with the destination.
        if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
            return false;
        }
        address.sin_port = htons(port);
        ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        // MSG_NOSIGNAL turns a send to a closed peer into an error instead of a SIGPIPE that would
        // end the test process. A partial send counts as failure.
        return ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0 &&
               ::send(fd, send.constData(), size_t(send.size()), MSG_NOSIGNAL) == send.size();
    }
    // Drops the connection that joined last. The crowd must not be empty.
    void leave()
    {
        ::close(m_fds.back());
        m_fds.pop_back();
    }
    size_t size() const { return m_fds.size(); }

private:
    std::vector<int> m_fds;
};

// Makes one request on a new connection and returns its status, or nothing if connecting, sending
// or reading fails. It asks for the connection to be closed, so that repeated probes do not pile
// up and use the places they are probing for.
std::optional<int> statusOf(quint16 port, const char *from = "127.0.0.1")
{
    RawHttpClient client;
    if (!client.connectTo(port, QHostAddress(QString::fromLatin1(from))) ||
        !client.send(RawHttpClient::get("Connection: close\r\n"))) {
        return std::nullopt;
    }
    const auto response = client.readResponse();
    return response ? std::optional<int>(response->status) : std::nullopt;
}

} // namespace

class TestConnectionGate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void connectionEnds_data();
    void connectionEnds();
    void stalledConnectionsDropped_data();
    void stalledConnectionsDropped();
    void neverEndingHeadRefused();
    void limits_data();
    void limits();
    void thousandConnectionsLeaveRoom();
    void outOfDescriptors();

private:
    // Shared by the servers of all the tests, and loaded once when the test object is built.
    FixtureTickerSource m_source{fixture()};
};

void TestConnectionGate::initTestCase()
{
    // A thousand connections cost this process two thousand descriptors, both ends.
    rlimit limit{};
    QVERIFY(::getrlimit(RLIMIT_NOFILE, &limit) == 0);
    // A process may raise its soft limit as far as the hard limit without special rights.
    limit.rlim_cur = limit.rlim_max;
    QVERIFY(::setrlimit(RLIMIT_NOFILE, &limit) == 0);
}

void TestConnectionGate::connectionEnds_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    // Whether the server is expected to end the connection after its answer. In this table the
    // refusals 404, 405, 413 and 431 close it, while a 200 leaves it open unless the version or
    // the Connection header says otherwise.
    QTest::addColumn<bool>("closed");

    const QByteArray path = "/get_user_tickers";
    QTest::newRow("HTTP/1.1 stays open") << RawHttpClient::get() << 200 << false;
    QTest::newRow("empty body, as our client sends")
        << RawHttpClient::get("Content-Length: 0\r\n") << 200 << false;
    QTest::newRow("HEAD") << QByteArray("HEAD " + path + " HTTP/1.1\r\nHost: t\r\n\r\n") << 200
                          << false;
    // HTTP/1.0 closes by default and HTTP/1.1 stays open, so keep-alive has to be requested in the
    // row after this one.
    QTest::newRow("HTTP/1.0") << QByteArray("GET " + path + " HTTP/1.0\r\n\r\n") << 200 << true;
    QTest::newRow("HTTP/1.0 keep-alive")
        << QByteArray("GET " + path + " HTTP/1.0\r\nConnection: keep-alive\r\n\r\n") << 200
        << false;
    QTest::newRow("Connection: close")
        << RawHttpClient::get("Connection: close\r\n") << 200 << true;
    QTest::newRow("not found") << RawHttpClient::get({}, "/nothing") << 404 << true;
    QTest::newRow("other method") << QByteArray("DELETE " + path + " HTTP/1.1\r\nHost: t\r\n\r\n")
                                  << 405 << true;
    QTest::newRow("body on GET") << RawHttpClient::get("Content-Length: 5\r\n") + "hello" << 413
                                 << true;
    // A chunked body has no Content-Length, so it must be refused on its transfer encoding.
    QTest::newRow("chunked body on GET")
        << RawHttpClient::get("Transfer-Encoding: chunked\r\n") + "5\r\nhello\r\n0\r\n\r\n"
        << 413 << true;
    // 17 x 1024 = 17,408 bytes of padding, just over the limit of 16,384. The next row goes far
    // beyond it and must get the same answer.
    QTest::newRow("head over 16 KiB")
        << RawHttpClient::get("X-Padding: " + QByteArray(17 * 1024, 'a') + "\r\n") << 431 << true;
    QTest::newRow("head over 64 KiB")
        << RawHttpClient::get("X-Padding: " + QByteArray(64 * 1024, 'a') + "\r\n") << 431 << true;
}

void TestConnectionGate::connectionEnds()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    QFETCH(bool, closed);

    TickerServer server(m_source);
    server.setLogging(false);
    // Port 0 lets the system choose a free port, and listen() returns the one it got.
    const quint16 port = server.listen(QHostAddress::LocalHost, 0);
    RawHttpClient client;
    QVERIFY(client.connectTo(port));
    QVERIFY(client.send(request));
    // The flag tells the reader that a HEAD answer has no body, although its Content-Length gives
    // the size of the full document.
    const auto response = client.readResponse(request.startsWith("HEAD"));
    QVERIFY(response);
    QCOMPARE(response->status, status);
    if (status == 405) {
        QCOMPARE(response->header("Allow"), QByteArray("GET, HEAD"));
    }
    if (request.startsWith("HEAD")) {
        QCOMPARE(response->header("Content-Length").toInt(), fixture().size());
    }
    if (closed) {
        QVERIFY(client.closedWithin(3000));
    } else {
        // Still open: a second request on the same connection is answered.
        QVERIFY(client.send(RawHttpClient::get()));
        const auto second = client.readResponse();
        QVERIFY(second);
        QCOMPARE(second->status, 200);
        QCOMPARE(second->body, fixture());
    }
}

void TestConnectionGate::stalledConnectionsDropped_data()
{
    QTest::addColumn<QByteArray>("first");
    // Sent every 200 ms after `first`, keeping the connection busy.
    QTest::addColumn<QByteArray>("trickle");

    QTest::newRow("silent") << QByteArray() << QByteArray();
    QTest::newRow("idle after an answer") << RawHttpClient::get() << QByteArray();
    QTest::newRow("request line, then nothing")
        << QByteArray("GET /get_user_tickers HTTP/1.1\r\n") << QByteArray();
    QTest::newRow("head that never ends")
        << QByteArray("GET /get_user_tickers HTTP/1.1\r\n") << QByteArray("X-a: b\r\n");
    // This row and the one before it send something every 200 ms, so the connection is never idle
    // for a whole second. Only the time-out for the complete head can end them.
    QTest::newRow("request line a byte at a time") << QByteArray("G") << QByteArray("E");
}

void TestConnectionGate::stalledConnectionsDropped()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, trickle);

    TickerServer server(m_source);
    server.setLogging(false);
    TickerServer::Limits limits;
    // Both time-outs are set to one second to keep the test short.
    limits.idleTimeoutSeconds = 1;
    limits.headerTimeoutMs = 1000;
    server.setLimits(limits);
    const quint16 port = server.listen(QHostAddress::LocalHost, 0);

    RawHttpClient client;
    QVERIFY(client.connectTo(port));
    if (!first.isEmpty()) {
        QVERIFY(client.send(first));
    }
    // Well past both time-outs, but the connection only ends if the server ends it.
    QElapsedTimer waited;
    waited.start();
    bool closed = false;
    while (!closed && waited.elapsed() < 6000) {
        // The result of send() is ignored because the server may close the connection between the
        // check and the write; the next line notices that.
        if (!trickle.isEmpty() && client.isOpen()) {
            client.send(trickle);
        }
        // Also paces the loop, as it waits up to 200 ms for the close before the next trickle.
        closed = client.closedWithin(200);
    }
    QVERIFY(closed);
    // And the server still serves.
    QCOMPARE(statusOf(port), 200);
}

void TestConnectionGate::neverEndingHeadRefused()
{
    TickerServer server(m_source);
    server.setLogging(false);
    const quint16 port = server.listen(QHostAddress::LocalHost, 0);

    RawHttpClient client;
    QVERIFY(client.connectTo(port));
    // The header value is never finished with a line end, so the server has to refuse on size,
    // without a complete line to judge.
    QVERIFY(client.send("GET /get_user_tickers HTTP/1.1\r\nX-Endless: "));
    std::optional<RawHttpClient::Response> response;
    qsizetype sent = 0;
    const QByteArray chunk(1024, 'a');
    // Ends when an answer arrives, when sending fails, or at 64 MiB, so a server that never
    // refuses cannot keep the test running forever.
    while (!response && sent < 64 * 1024 * 1024 && client.send(chunk)) {
        sent += chunk.size();
        response = client.readResponse(false, 1);
    }
    // Sending can fail because the server has already closed its side while its answer is still
    // waiting to be read.
    if (!response) {
        response = client.readResponse();
    }
    QVERIFY(response);
    QCOMPARE(response->status, 431);
    // Refused long before the client ran out of header.
    QVERIFY2(sent < 1024 * 1024, qPrintable(QString::number(sent)));
    QVERIFY(client.closedWithin(3000));
}

void TestConnectionGate::limits_data()
{
    QTest::addColumn<int>("maxConnections");
    QTest::addColumn<int>("maxPerAddress");
    QTest::addColumn<QByteArray>("crowdFrom");
    QTest::addColumn<QByteArray>("probeFrom");
    QTest::addColumn<int>("status");

    // The crowd is always three connections. Here they use up the total of 3; in the next row the
    // total of 10 has room but the 3 for one address are taken. In the last row the probe comes
    // from a different address and is served.
    QTest::newRow("server full") << 3 << 3 << QByteArray("127.0.0.1") << QByteArray("127.0.0.1")
                                 << 503;
    QTest::newRow("one address full")
        << 10 << 3 << QByteArray("127.0.0.2") << QByteArray("127.0.0.2") << 503;
    QTest::newRow("another address still served")
        << 10 << 3 << QByteArray("127.0.0.2") << QByteArray("127.0.0.1") << 200;
}

void TestConnectionGate::limits()
{
    QFETCH(int, maxConnections);
    QFETCH(int, maxPerAddress);
    QFETCH(QByteArray, crowdFrom);
    QFETCH(QByteArray, probeFrom);
    QFETCH(int, status);

    TickerServer server(m_source);
    server.setLogging(false);
    TickerServer::Limits limits;
    limits.maxConnections = maxConnections;
    limits.maxConnectionsPerAddress = maxPerAddress;
    server.setLimits(limits);
    const quint16 port = server.listen(QHostAddress::LocalHost, 0);

    // Connections are taken in the order they came: the crowd is in first.
    Crowd crowd;
    for (int i = 0; i < 2; ++i) {
        QVERIFY(crowd.join(port, "GET /get_user_tickers HTTP/1.1\r\n", crowdFrom.constData()));
    }
    // The one who will leave is answered first, so that a server thread has
    // surely taken it in. One that leaves before then is only let go at the
    // header time-out: libmicrohttpd reads its last bytes and its end in one
    // go, and its edge-triggered epoll never tells it of the end again.
    auto leaver = std::make_unique<RawHttpClient>();
    QVERIFY(leaver->connectTo(port, QHostAddress(QString::fromLatin1(crowdFrom))));
    QVERIFY(leaver->send(RawHttpClient::get()));
    const auto answered = leaver->readResponse();
    QVERIFY(answered);
    QCOMPARE(answered->status, 200);
    QCOMPARE(statusOf(port, probeFrom.constData()), status);
    // It leaves, and there is room again: once the server has seen the
    // earlier probes go too (QTRY_COMPARE would ask once more than it waits).
    leaver.reset();
    std::optional<int> reopened;
    const bool served =
        QTest::qWaitFor([&] { return (reopened = statusOf(port, probeFrom.constData())) == 200; });
    QVERIFY(served);
}

void TestConnectionGate::thousandConnectionsLeaveRoom()
{
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    // Both ends of 1,000 connections take 2,000 descriptors; the other 200 are for everything else
    // the process has open. The test is skipped where the hard limit did not allow initTestCase()
    // to raise the limit that far.
    if (limit.rlim_cur < 2200) {
        QSKIP("needs 2,200 descriptors (ulimit -n)");
    }
    TickerServer server(m_source);
    server.setLogging(false);
    const quint16 port = server.listen(QHostAddress::LocalHost, 0);

    Crowd crowd;
    // The heads lack the closing blank line, so all 1,000 requests are still unfinished when the
    // proper client asks.
    for (int i = 0; i < 1000; ++i) {
        QVERIFY(crowd.join(port, "GET /get_user_tickers HTTP/1.1\r\nHost: t\r\n"));
    }
    RawHttpClient client;
    QVERIFY(client.connectTo(port));
    QVERIFY(client.send(RawHttpClient::get()));
    const auto response = client.readResponse();
    QVERIFY(response);
    QCOMPARE(response->status, 200);
    QCOMPARE(response->body, fixture());
}

void TestConnectionGate::outOfDescriptors()
{
#ifdef __SANITIZE_ADDRESS__
    // UBSan's type checks read /proc/self/maps: with the descriptors gone they
    // fail and abort the server, which is not the server's doing.
    QSKIP("the sanitizers need descriptors this case takes away");
#endif
    // A process allowed 40 descriptors holds fewer connections than its gate
    // would admit: the descriptors run out first.
    QProcess tickerd;
    // The modifier runs in the child after the fork and before the program starts, so the low
    // limit applies to the server and not to this process.
    tickerd.setChildProcessModifier([] {
        const rlimit few{40, 40};
        ::setrlimit(RLIMIT_NOFILE, &few);
    });
    tickerd.start(TARVEX_TICKERD_PATH,
                  {"--port", "0", "--fixture", TestSupport::dataPath("tickers_rules.json")});
    QVERIFY(tickerd.waitForStarted());
    QVERIFY(tickerd.waitForReadyRead(10000));
    // The server reports its address on its first output line; the digits between the colon and
    // the slash are the port the system chose.
    const QRegularExpressionMatch match =
        QRegularExpression(":(\\d+)/").match(QString::fromUtf8(tickerd.readLine()));
    QVERIFY(match.hasMatch());
    const auto port = quint16(match.captured(1).toUInt());

    Crowd crowd;
    // 60 connections are more than 40 descriptors can hold, yet join() can still succeed, because
    // the system completes connections on a listening socket before the server accepts them.
    for (int i = 0; i < 60; ++i) {
        QVERIFY(crowd.join(port, "GET /get_user_tickers HTTP/1.1\r\n"));
    }
    // Even with its descriptors used up, the server has to answer with a 503 and not leave the
    // client hanging.
    QCOMPARE(statusOf(port), 503);
    while (crowd.size() > 0) {
        crowd.leave();
    }
    std::optional<int> status;
    const bool served = QTest::qWaitFor([&] { return (status = statusOf(port)) == 200; });
    QVERIFY(served);
    // Recovery must come from the same process, so the server has to be running still after the
    // shortage.
    QCOMPARE(tickerd.state(), QProcess::Running);
    tickerd.terminate();
    QVERIFY(tickerd.waitForFinished(10000));
}

QTEST_GUILESS_MAIN(TestConnectionGate)
#include "TestConnectionGate.moc"
