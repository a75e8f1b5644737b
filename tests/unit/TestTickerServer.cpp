#include "ListeningSocket.h"
#include "TarvexConfig.h"
#include "TickerServer.h"
#include "documents/FixtureTickerSource.h"
#include "documents/SimulatedTickerSource.h"
#include "documents/TickerDocumentGenerator.h"
#include "market/MarketCatalogue.h"
#include "market/TickerClient.h"
#include "net/ZlibCodec.h"
#include "support/RawHttpClient.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct RawReply
{
    int status = 0;
    QByteArray body;
    QByteArray encoding;
};

RawReply rawGet(const QUrl &url, const QByteArray &acceptEncoding, const QByteArray &verb = "GET")
{
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setRawHeader("Accept-Encoding", acceptEncoding);
    // As a custom verb, HEAD would make Qt wait for a body.
    QNetworkReply *reply =
        verb == "HEAD" ? manager.head(request) : manager.sendCustomRequest(request, verb);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!finished.wait(10000)) {
        return {};
    }
    RawReply result;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.encoding = reply->rawHeader("Content-Encoding");
    result.body = reply->readAll();
    delete reply;
    return result;
}

std::optional<TickerSnapshot> fetchSnapshot(const QUrl &base)
{
    TickerClient client(base);
    std::optional<TickerSnapshot> snapshot;
    bool failed = false;
    client.fetch([&](const TickerSnapshot &fetched) { snapshot = fetched; },
                 [&](const FetchError &) { failed = true; });
    const bool ended = QTest::qWaitFor([&] { return snapshot || failed; }, 10000);
    Q_UNUSED(ended);
    return snapshot;
}

QUrl baseOf(quint16 port)
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port));
}

QByteArray fileContents(const QString &name)
{
    QFile file(TestSupport::dataPath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const Price &priceOf(const MarketQuote &market, int index)
{
    switch (index) {
    case 0:
        return market.lastPrice();
    case 1:
        return market.highPrice();
    case 2:
        return market.lowPrice();
    case 3:
        return market.bidPrice();
    case 4:
        return market.askPrice();
    case 5:
        return market.preLastPrice();
    case 6:
        return market.preHighPrice();
    case 7:
        return market.preLowPrice();
    case 8:
        return market.preBidPrice();
    default:
        return market.preAskPrice();
    }
}

} // namespace

class TestTickerServer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void marketsAreTheCatalogue();
    void documentShape();
    void randomWalkChainsReadings();
    void seedRepeats();
    void acceptsGzip_data();
    void acceptsGzip();
    void gzipOnTheWire_data();
    void gzipOnTheWire();
    void fixtureServedAsItStands();
    void otherRequests_data();
    void otherRequests();
    void cachingHeaders_data();
    void cachingHeaders();
    void conditionalGet_data();
    void conditionalGet();
    void programServesFixture();
    void socketActivation_data();
    void socketActivation();
    void programOnUnixSocket();
    void systemdSocketActivate();
    void programOptions_data();
    void programOptions();

private:
    QTcpServer m_takenPort;
};

void TestTickerServer::marketsAreTheCatalogue()
{
    QStringList keys;
    for (const auto &market : TickerDocumentGenerator::markets()) {
        keys.append(market.key);
    }
    QCOMPARE(keys, MarketCatalogue::marketKeys());
}

void TestTickerServer::documentShape()
{
    const double rate = 6.5;
    SimulatedTickerSource source(1, rate);
    TickerServer server(source);
    server.setLogging(false);
    QSignalSpy served(&server, &TickerServer::served);
    const quint16 port = server.listen(QHostAddress::LocalHost, 0);
    QVERIFY(port != 0);

    const auto snapshot = fetchSnapshot(baseOf(port));
    QVERIFY(snapshot);
    QTRY_COMPARE(served.size(), 1);
    QVERIFY(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$")
                .match(snapshot->updateTime.toString())
                .hasMatch());

    QStringList catalogue = MarketCatalogue::marketKeys();
    catalogue.sort();
    QCOMPARE(snapshot->records.keys(), catalogue);
    for (const QString &key : catalogue) {
        const MarketQuote market = snapshot->records.value(key);
        QVERIFY(market.symbol().isString() && market.exchange().isString());
        QVERIFY(market.volume().isNumber() && market.preVolume().isNumber());
        QVERIFY(market.volume().doubleValue() >= market.preVolume().doubleValue());
        for (int i = 0; i < 10; ++i) {
            const Price &price = priceOf(market, i);
            QVERIFY2(price.usd().isNumber() && price.cny().isNumber(), qPrintable(key));
            QVERIFY(std::abs(price.cny().doubleValue() - price.usd().doubleValue() * rate) < 0.05);
        }
        const double last = market.lastPrice().usd().doubleValue();
        const bool litecoin = MarketCatalogue::isLitecoinKey(key);
        QVERIFY2(litecoin ? (last > 5 && last < 100) : (last > 300 && last < 3000),
                 qPrintable(key));
        QVERIFY(market.bidPrice().usd().doubleValue() <= last);
        QVERIFY(market.askPrice().usd().doubleValue() >= last);
        QVERIFY(market.lowPrice().usd().doubleValue() <= last);
        QVERIFY(market.highPrice().usd().doubleValue() >= last);
    }
}

void TestTickerServer::randomWalkChainsReadings()
{
    SimulatedTickerSource source(42);
    TickerServer server(source);
    server.setLogging(false);
    const quint16 port = server.listen(QHostAddress::LocalHost, 0);
    QVERIFY(port != 0);

    const auto first = fetchSnapshot(baseOf(port));
    const auto second = fetchSnapshot(baseOf(port));
    QVERIFY(first && second);
    int moved = 0;
    for (const QString &key : MarketCatalogue::marketKeys()) {
        const MarketQuote before = first->records.value(key);
        const MarketQuote after = second->records.value(key);
        QCOMPARE(after.preLastPrice(), before.lastPrice());
        QCOMPARE(after.preBidPrice(), before.bidPrice());
        QCOMPARE(after.preVolume(), before.volume());
        // Every previous reading is its own quantity's: last, high, low, bid, ask.
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(priceOf(after, i + 5), priceOf(before, i));
        }
        moved += after.lastPrice() == before.lastPrice() ? 0 : 1;
    }
    QVERIFY(moved > 0);

    // The day's high and low move only now and then: a longer walk, so that
    // their previous readings are seen to follow them too.
    TickerDocumentGenerator generator(42);
    QJsonArray was = generator.next().value("tickers").toArray();
    QMap<QString, int> changes;
    for (int step = 0; step < 400; ++step) {
        const QJsonArray now = generator.next().value("tickers").toArray();
        QCOMPARE(now.size(), was.size());
        for (qsizetype i = 0; i < now.size(); ++i) {
            const QJsonObject ticker = now.at(i).toObject();
            const QJsonObject earlier = was.at(i).toObject();
            for (const QString member : {"last", "high", "low", "bid", "ask", "volume"}) {
                QCOMPARE(ticker.value("prev_" + member), earlier.value(member));
                changes[member] += ticker.value(member) == earlier.value(member) ? 0 : 1;
            }
        }
        was = now;
    }
    for (const QString member : {"last", "high", "low", "bid", "ask", "volume"}) {
        QVERIFY2(changes.value(member) > 0, qPrintable(member));
    }
}

void TestTickerServer::seedRepeats()
{
    SimulatedTickerSource sevenA(7);
    SimulatedTickerSource sevenB(7);
    SimulatedTickerSource eight(8);
    TickerServer a(sevenA);
    TickerServer b(sevenB);
    TickerServer c(eight);
    for (TickerServer *server : {&a, &b, &c}) {
        server->setLogging(false);
    }
    const auto one = fetchSnapshot(baseOf(a.listen(QHostAddress::LocalHost, 0)));
    const auto same = fetchSnapshot(baseOf(b.listen(QHostAddress::LocalHost, 0)));
    const auto other = fetchSnapshot(baseOf(c.listen(QHostAddress::LocalHost, 0)));
    QVERIFY(one && same && other);
    QVERIFY(one->records == same->records);
    QVERIFY(!(one->records == other->records));
}

void TestTickerServer::acceptsGzip_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<bool>("gzip");

    QTest::newRow("our client") << QByteArray("gzip, deflate") << true;
    QTest::newRow("upper case") << QByteArray("GZIP") << true;
    QTest::newRow("x-gzip") << QByteArray("x-gzip") << true;
    QTest::newRow("deflate only") << QByteArray("deflate") << false;
    QTest::newRow("identity") << QByteArray("identity") << false;
    QTest::newRow("refused by q=0") << QByteArray("gzip;q=0, deflate") << false;
    QTest::newRow("weighted") << QByteArray("deflate;q=1.0, gzip; q=0.5") << true;
    QTest::newRow("anything") << QByteArray("*") << true;
    QTest::newRow("anything but gzip") << QByteArray("*, gzip;q=0") << false;
    QTest::newRow("none") << QByteArray() << false;
}

void TestTickerServer::acceptsGzip()
{
    QFETCH(QByteArray, header);
    QFETCH(bool, gzip);
    QCOMPARE(TickerServer::acceptsGzip(header), gzip);
}

void TestTickerServer::gzipOnTheWire_data()
{
    QTest::addColumn<QByteArray>("acceptEncoding");
    QTest::addColumn<bool>("gzip");

    QTest::newRow("gzip accepted") << QByteArray("gzip, deflate") << true;
    QTest::newRow("identity only") << QByteArray("identity") << false;
}

void TestTickerServer::gzipOnTheWire()
{
    QFETCH(QByteArray, acceptEncoding);
    QFETCH(bool, gzip);

    SimulatedTickerSource source(3);
    TickerServer server(source);
    server.setLogging(false);
    const quint16 port = server.listen(QHostAddress::LocalHost, 0);
    const RawReply reply = rawGet(baseOf(port).resolved(QUrl("get_user_tickers")), acceptEncoding);
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.encoding, gzip ? QByteArray("gzip") : QByteArray());
    QByteArray document = reply.body;
    if (gzip) {
        QVERIFY(reply.body.startsWith("\x1f\x8b"));
        document = ZlibCodec::inflate(reply.body, 1 << 24, false).data.value_or(QByteArray());
    }
    const auto snapshot = TickerClient::decodeTickerDocument(document);
    QVERIFY(snapshot);
    QCOMPARE(snapshot->records.size(), MarketCatalogue::marketKeys().size());
}

void TestTickerServer::fixtureServedAsItStands()
{
    const QByteArray fixture = fileContents("tickers_rules.json");
    QVERIFY(!fixture.isEmpty());
    FixtureTickerSource source(fixture);
    TickerServer server(source);
    server.setLogging(false);
    const QUrl url =
        baseOf(server.listen(QHostAddress::LocalHost, 0)).resolved(QUrl("get_user_tickers"));

    QCOMPARE(rawGet(url, "identity").body, fixture);
    const RawReply zipped = rawGet(url, "gzip");
    QCOMPARE(zipped.encoding, QByteArray("gzip"));
    QCOMPARE(ZlibCodec::inflate(zipped.body, 1 << 24, false).data, fixture);
}

void TestTickerServer::otherRequests_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<int>("status");

    QTest::newRow("other path") << "nothing_here" << QByteArray("GET") << 404;
    QTest::newRow("root") << "" << QByteArray("GET") << 404;
    QTest::newRow("POST") << "get_user_tickers" << QByteArray("POST") << 405;
    QTest::newRow("PUT") << "get_user_tickers" << QByteArray("PUT") << 405;
    QTest::newRow("HEAD") << "get_user_tickers" << QByteArray("HEAD") << 200;
    QTest::newRow("query ignored") << "get_user_tickers?x=1" << QByteArray("GET") << 200;
}

void TestTickerServer::otherRequests()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, verb);
    QFETCH(int, status);

    SimulatedTickerSource source(1);
    TickerServer server(source);
    server.setLogging(false);
    QSignalSpy served(&server, &TickerServer::served);
    const QUrl base = baseOf(server.listen(QHostAddress::LocalHost, 0));
    QCOMPARE(rawGet(base.resolved(QUrl(path)), "identity", verb).status, status);
    // One log line per request, whatever its fate.
    QTRY_COMPARE(served.size(), 1);
    QVERIFY(served.first().first().toString().contains(QString::number(status)));
}

void TestTickerServer::cachingHeaders_data()
{
    QTest::addColumn<int>("maxAge"); // -1: the random walk
    QTest::addColumn<QByteArray>("cacheControl");

    QTest::newRow("random walk") << -1 << QByteArray("no-cache");
    QTest::newRow("fixed document") << 0 << QByteArray("no-cache");
    QTest::newRow("reusable for 10 s")
        << 10 << QByteArray("public, max-age=10, stale-while-revalidate=10, stale-if-error=300");
}

void TestTickerServer::cachingHeaders()
{
    QFETCH(int, maxAge);
    QFETCH(QByteArray, cacheControl);

    SimulatedTickerSource walk(1);
    FixtureTickerSource fixture(fileContents("tickers_rules.json"), std::max(maxAge, 0));
    TickerServer server(maxAge < 0 ? static_cast<TickerDocumentSource &>(walk) : fixture);
    server.setLogging(false);
    const quint16 port = server.listen(QHostAddress::LocalHost, 0);

    for (const QByteArray encoding : {"identity", "gzip"}) {
        RawHttpClient client;
        QVERIFY(client.connectTo(port));
        QVERIFY(client.send(RawHttpClient::get("Accept-Encoding: " + encoding + "\r\n")));
        const auto response = client.readResponse();
        QVERIFY(response);
        QCOMPARE(response->status, 200);
        QCOMPARE(response->header("Cache-Control"), cacheControl);
        QCOMPARE(response->header("Vary"), QByteArray("Accept-Encoding"));
        QCOMPARE(response->header("Content-Type"), QByteArray("application/json; charset=utf-8"));
        QVERIFY(QRegularExpression("^\"[0-9a-f]{32}(-gzip)?\"$")
                    .match(QString::fromLatin1(response->header("ETag")))
                    .hasMatch());
    }
}

void TestTickerServer::conditionalGet_data()
{
    QTest::addColumn<bool>("walk");
    QTest::addColumn<bool>("gzip");
    // TAG and GZTAG stand for the tags of the plain and the gzip answer.
    QTest::addColumn<QByteArray>("ifNoneMatch");
    QTest::addColumn<int>("status");

    QTest::newRow("same tag") << false << false << QByteArray("TAG") << 304;
    QTest::newRow("weak form") << false << false << QByteArray("W/TAG") << 304;
    QTest::newRow("in a list") << false << false << QByteArray("\"0123\", TAG") << 304;
    QTest::newRow("any") << false << false << QByteArray("*") << 304;
    QTest::newRow("another tag") << false << false << QByteArray("\"0123\"") << 200;
    QTest::newRow("unquoted") << false << false << QByteArray("UNQUOTED") << 200;
    QTest::newRow("gzip answer's tag") << false << true << QByteArray("GZTAG") << 304;
    QTest::newRow("plain tag, gzip asked") << false << true << QByteArray("TAG") << 200;
    QTest::newRow("the walk moved on") << true << false << QByteArray("TAG") << 200;
}

void TestTickerServer::conditionalGet()
{
    QFETCH(bool, walk);
    QFETCH(bool, gzip);
    QFETCH(QByteArray, ifNoneMatch);
    QFETCH(int, status);

    SimulatedTickerSource simulated(5);
    FixtureTickerSource fixture(fileContents("tickers_rules.json"));
    TickerServer server(walk ? static_cast<TickerDocumentSource &>(simulated) : fixture);
    server.setLogging(false);
    const quint16 port = server.listen(QHostAddress::LocalHost, 0);

    RawHttpClient client;
    QVERIFY(client.connectTo(port));
    QVERIFY(client.send(RawHttpClient::get("Accept-Encoding: identity\r\n")));
    const auto plain = client.readResponse();
    QVERIFY(client.send(RawHttpClient::get("Accept-Encoding: gzip\r\n")));
    const auto zipped = client.readResponse();
    QVERIFY(plain && zipped);
    const QByteArray tag = plain->header("ETag");
    const QByteArray gzipTag = zipped->header("ETag");
    QVERIFY(!tag.isEmpty() && tag != gzipTag);

    const QByteArray condition = QByteArray(ifNoneMatch)
                                     .replace("GZTAG", gzipTag)
                                     .replace("UNQUOTED", QByteArray(tag).replace('"', ""))
                                     .replace("TAG", tag);
    QVERIFY(client.send(
        RawHttpClient::get("Accept-Encoding: " + QByteArray(gzip ? "gzip" : "identity") +
                           "\r\nIf-None-Match: " + condition + "\r\n")));
    const auto answer = client.readResponse();
    QVERIFY(answer);
    QCOMPARE(answer->status, status);
    if (status == 304) {
        QCOMPARE(answer->header("ETag"), gzip ? gzipTag : tag);
        QCOMPARE(answer->header("Cache-Control"), QByteArray("no-cache"));
        // Nothing follows the head: the next answer is read whole.
        QVERIFY(client.send(RawHttpClient::get("Accept-Encoding: identity\r\n")));
        const auto next = client.readResponse();
        QVERIFY(next);
        QCOMPARE(next->body, plain->body);
    } else {
        QVERIFY(!answer->body.isEmpty());
    }
}

void TestTickerServer::programServesFixture()
{
    QProcess tickerd;
    tickerd.start(TARVEX_TICKERD_PATH,
                  {"--port", "0", "--fixture", TestSupport::dataPath("tickers_rules.json")});
    QVERIFY(tickerd.waitForStarted());
    QVERIFY(tickerd.waitForReadyRead(10000));
    const QString banner = QString::fromUtf8(tickerd.readLine());
    const QRegularExpressionMatch match =
        QRegularExpression("listening on (http://127\\.0\\.0\\.1:\\d+/)").match(banner);
    QVERIFY2(match.hasMatch(), qPrintable(banner));

    const auto snapshot = fetchSnapshot(QUrl(match.captured(1)));
    QVERIFY(snapshot);
    const auto expected = TickerClient::decodeTickerDocument(fileContents("tickers_rules.json"));
    QVERIFY(snapshot->records == expected->records);

    tickerd.terminate();
    QVERIFY(tickerd.waitForFinished(10000));
    QVERIFY(tickerd.readAllStandardError().contains("GET /get_user_tickers 200"));
}

void TestTickerServer::socketActivation_data()
{
    QTest::addColumn<QString>("listenPid");
    QTest::addColumn<bool>("taken");

    QTest::newRow("passed to us") << "$$" << true;
    QTest::newRow("meant for another process") << "1" << false;
}

void TestTickerServer::socketActivation()
{
    QFETCH(QString, listenPid);
    QFETCH(bool, taken);

    // As a service manager does: a listening socket opened first, handed
    // over as descriptor 3, LISTEN_PID naming the server's process.
    QString error;
    const int listening = ListeningSocket::open(QHostAddress::LocalHost, 0, &error);
    QVERIFY2(listening >= 0, qPrintable(error));
    const quint16 passedPort = ListeningSocket::localPort(listening);
    QProcess tickerd;
    tickerd.setChildProcessModifier([listening] {
        if (listening == 3) {
            ::fcntl(3, F_SETFD, 0);
        } else {
            ::dup2(listening, 3);
        }
    });
    tickerd.start("/bin/sh", {"-c", "LISTEN_PID=" + listenPid + " LISTEN_FDS=1 exec \"$0\" \"$@\"",
                              TARVEX_TICKERD_PATH, "--port", "0", "--fixture",
                              TestSupport::dataPath("tickers_rules.json")});
    QVERIFY(tickerd.waitForStarted());
    ::close(listening);
    QVERIFY(tickerd.waitForReadyRead(10000));
    const QString banner = QString::fromUtf8(tickerd.readLine());
    const QRegularExpressionMatch match =
        QRegularExpression("listening on (http://127\\.0\\.0\\.1:(\\d+)/)").match(banner);
    QVERIFY2(match.hasMatch(), qPrintable(banner));
    QCOMPARE(match.captured(2).toUInt() == passedPort, taken);
    QCOMPARE(banner.contains("service manager"), taken);

    const auto snapshot = fetchSnapshot(QUrl(match.captured(1)));
    QVERIFY(snapshot);
    QCOMPARE(snapshot->records.size(), 5);
    tickerd.terminate();
    QVERIFY(tickerd.waitForFinished(10000));
}

void TestTickerServer::programOnUnixSocket()
{
    QTemporaryDir dir(QStringLiteral("/tmp/tvx-XXXXXX"));
    QVERIFY(dir.isValid());
    const QString socket = dir.filePath("tarvex/tickerd.sock");
    QProcess tickerd;
    tickerd.start(TARVEX_TICKERD_PATH,
                  {"--socket", socket, "--fixture", TestSupport::dataPath("tickers_rules.json")});
    QVERIFY(tickerd.waitForStarted() && tickerd.waitForReadyRead(10000));
    const QString banner = QString::fromUtf8(tickerd.readLine());
    QVERIFY2(banner.startsWith("tarvex-tickerd listening on unix:" + socket + " ("),
             qPrintable(banner));
    QCOMPARE(QFileInfo(dir.filePath("tarvex")).permissions(),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser |
                 QFile::WriteUser | QFile::ExeUser);
    struct stat info
    {};
    QCOMPARE(::lstat(QFile::encodeName(socket).constData(), &info), 0);
    QVERIFY(S_ISSOCK(info.st_mode));
    QCOMPARE(info.st_mode & 07777, mode_t(0600));

    RawHttpClient client;
    QVERIFY(client.connectToPath(socket));
    QVERIFY(client.send(RawHttpClient::get("Accept-Encoding: identity\r\n")));
    const auto response = client.readResponse();
    QVERIFY(response);
    QCOMPARE(response->status, 200);
    QCOMPARE(response->body, fileContents("tickers_rules.json"));

    // A second server is refused the path the first one serves on.
    QProcess second;
    second.start(TARVEX_TICKERD_PATH, {"--socket", socket});
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitCode(), 1);
    QVERIFY(second.readAllStandardError().contains("another server is listening on"));

    // Asked to end, it removes its socket.
    tickerd.terminate();
    QVERIFY(tickerd.waitForFinished(10000));
    QCOMPARE(tickerd.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tickerd.exitCode(), 0);
    QVERIFY(!QFile::exists(socket));
    QVERIFY(tickerd.readAllStandardError().contains(" unix GET /get_user_tickers 200 "));
}

void TestTickerServer::systemdSocketActivate()
{
    // What a service manager does with the packaged socket unit, here without one.
    const QString activate = QStandardPaths::findExecutable("systemd-socket-activate");
    if (activate.isEmpty()) {
        QFAIL("systemd-socket-activate is missing (scripts/install-deps.sh installs systemd)");
    }
    QTemporaryDir dir(QStringLiteral("/tmp/tvx-XXXXXX"));
    QVERIFY(dir.isValid());
    const QString socket = dir.filePath("tickerd.sock");
    QProcess manager;
    manager.start(activate, {"-l", socket, TARVEX_TICKERD_PATH, "--fixture",
                             TestSupport::dataPath("tickers_rules.json")});
    QVERIFY(manager.waitForStarted());
    QVERIFY(QTest::qWaitFor([&] { return QFile::exists(socket); }, 10000));

    // The first connection starts the server, which serves it.
    RawHttpClient client;
    QVERIFY(client.connectToPath(socket));
    QVERIFY(client.send(RawHttpClient::get("Accept-Encoding: identity\r\n")));
    const auto response = client.readResponse(false, 10000);
    QVERIFY(response);
    QCOMPARE(response->status, 200);
    QCOMPARE(response->body, fileContents("tickers_rules.json"));
    QVERIFY(QTest::qWaitFor([&] { return manager.canReadLine(); }, 10000));
    const QString banner = QString::fromUtf8(manager.readLine());
    QVERIFY2(banner.contains("listening on unix:" + socket) &&
                 banner.contains("passed in by the service manager"),
             qPrintable(banner));
    manager.terminate();
    QVERIFY(manager.waitForFinished(10000));
}

void TestTickerServer::programOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("text");

    QTest::newRow("help") << QStringList{"--help"} << 0 << "--fixture";
    QTest::newRow("bad port") << QStringList{"--port", "70000"} << 2 << "Not a port";
    QTest::newRow("bad address") << QStringList{"--bind", "nowhere"} << 2 << "Not an IP address";
    QTest::newRow("bad rate") << QStringList{"--usd-cny", "-1"} << 2 << "Not an exchange rate";
    QTest::newRow("missing fixture")
        << QStringList{"--port", "0", "--fixture", "/nonexistent/file.json"} << 1 << "cannot read";
    QTest::newRow("version") << QStringList{"--version"} << 0
                             << QString("tarvex-tickerd %1\n").arg(TARVEX_VERSION);
    QTest::newRow("socket, relative")
        << QStringList{"--socket", "tickerd.sock"} << 2 << "Not an absolute path: tickerd.sock";
    QTest::newRow("socket and port") << QStringList{"--socket", "/tmp/x.sock", "--port", "1"} << 2
                                     << "--socket listens instead of --port and --bind";
    QTest::newRow("socket on a symbolic link") << QStringList{"--socket", "/dev/stdin"} << 1
                                               << "is a symbolic link, which is not followed";
    QTest::newRow("socket on a file") << QStringList{"--socket", "/etc/hostname"} << 1
                                      << "/etc/hostname exists and is not a socket of this user's";
    // Where it listens, told by a port that is taken on the loopback only:
    // the server must not widen its address to get one.
    if (!m_takenPort.isListening()) {
        QVERIFY(m_takenPort.listen(QHostAddress::LocalHost, 0));
    }
    const QString taken = QString::number(m_takenPort.serverPort());
    QTest::newRow("default address is the loopback")
        << QStringList{"--port", taken} << 1 << "cannot listen on 127.0.0.1 port " + taken;
    QTest::newRow("localhost is the loopback")
        << QStringList{"--bind", "localhost", "--port", taken} << 1
        << "cannot listen on 127.0.0.1 port " + taken;
    QTest::newRow("bad address beside a good port")
        << QStringList{"--bind", "127.0.0.256", "--port", taken} << 2 << "Not an IP address";
}

void TestTickerServer::programOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, text);

    QProcess tickerd;
    tickerd.start(TARVEX_TICKERD_PATH, arguments);
    QVERIFY(tickerd.waitForFinished(10000));
    QCOMPARE(tickerd.exitCode(), exitCode);
    const QString output =
        QString::fromUtf8(tickerd.readAllStandardOutput() + tickerd.readAllStandardError());
    QVERIFY2(output.contains(text), qPrintable(output));
}

QTEST_GUILESS_MAIN(TestTickerServer)
#include "TestTickerServer.moc"
