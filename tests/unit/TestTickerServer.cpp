#include "market/TVXAPIClient.h"
#include "market/TVXData.h"
#include "net/ZlibCodec.h"
#include "support/TestSupport.h"
#include "tickerd/TickerServer.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <memory>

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
    QNetworkReply *reply = manager.sendCustomRequest(request, verb);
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
    TVXAPIClient client(base);
    std::optional<TickerSnapshot> snapshot;
    bool failed = false;
    QObject::connect(&client, &TVXAPIClient::fetchFailed, [&] { failed = true; });
    client.getAllDataSuccess([&](const TVXAgentMap &records, const TickerValue &time) {
        snapshot = TickerSnapshot{records, time};
    });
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

const TVXPrice &priceOf(const TVXAgent &agent, int index)
{
    switch (index) {
    case 0:
        return agent.lastPrice();
    case 1:
        return agent.highPrice();
    case 2:
        return agent.lowPrice();
    case 3:
        return agent.bidPrice();
    case 4:
        return agent.askPrice();
    case 5:
        return agent.preLastPrice();
    case 6:
        return agent.preHighPrice();
    case 7:
        return agent.preLowPrice();
    case 8:
        return agent.preBidPrice();
    default:
        return agent.preAskPrice();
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
    void programServesFixture();
    void programOptions_data();
    void programOptions();
};

void TestTickerServer::marketsAreTheCatalogue()
{
    QStringList keys;
    for (const auto &market : TickerDocumentGenerator::markets()) {
        keys.append(market.key);
    }
    QCOMPARE(keys, TVXData::agentKeys());
}

void TestTickerServer::documentShape()
{
    const double rate = 6.5;
    TickerServer server(1, rate);
    server.setLogging(false);
    QSignalSpy served(&server, &TickerServer::served);
    const quint16 port = server.listen(QHostAddress::LocalHost, 0);
    QVERIFY(port != 0);

    const auto snapshot = fetchSnapshot(baseOf(port));
    QVERIFY(snapshot);
    QCOMPARE(served.size(), 1);
    QVERIFY(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$")
                .match(snapshot->updateTime.toString())
                .hasMatch());

    QStringList catalogue = TVXData::agentKeys();
    catalogue.sort();
    QCOMPARE(snapshot->records.keys(), catalogue);
    for (const QString &key : catalogue) {
        const TVXAgent agent = snapshot->records.value(key);
        QVERIFY(agent.symbol().isString() && agent.exchange().isString());
        QVERIFY(agent.volume().isNumber() && agent.preVolume().isNumber());
        QVERIFY(agent.volume().doubleValue() >= agent.preVolume().doubleValue());
        for (int i = 0; i < 10; ++i) {
            const TVXPrice &price = priceOf(agent, i);
            QVERIFY2(price.usd().isNumber() && price.cny().isNumber(), qPrintable(key));
            QVERIFY(std::abs(price.cny().doubleValue() - price.usd().doubleValue() * rate) < 0.05);
        }
        const double last = agent.lastPrice().usd().doubleValue();
        const bool litecoin = TVXData::isLitecoinKey(key);
        QVERIFY2(litecoin ? (last > 5 && last < 100) : (last > 300 && last < 3000),
                 qPrintable(key));
        QVERIFY(agent.bidPrice().usd().doubleValue() <= last);
        QVERIFY(agent.askPrice().usd().doubleValue() >= last);
        QVERIFY(agent.lowPrice().usd().doubleValue() <= last);
        QVERIFY(agent.highPrice().usd().doubleValue() >= last);
    }
}

void TestTickerServer::randomWalkChainsReadings()
{
    TickerServer server(42);
    server.setLogging(false);
    const quint16 port = server.listen(QHostAddress::LocalHost, 0);
    QVERIFY(port != 0);

    const auto first = fetchSnapshot(baseOf(port));
    const auto second = fetchSnapshot(baseOf(port));
    QVERIFY(first && second);
    int moved = 0;
    for (const QString &key : TVXData::agentKeys()) {
        const TVXAgent before = first->records.value(key);
        const TVXAgent after = second->records.value(key);
        QCOMPARE(after.preLastPrice(), before.lastPrice());
        QCOMPARE(after.preBidPrice(), before.bidPrice());
        QCOMPARE(after.preVolume(), before.volume());
        moved += after.lastPrice() == before.lastPrice() ? 0 : 1;
    }
    QVERIFY(moved > 0);
}

void TestTickerServer::seedRepeats()
{
    TickerServer a(7);
    TickerServer b(7);
    TickerServer c(8);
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

    TickerServer server(3);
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
    const auto snapshot = TVXAPIClient::decodeTickerDocument(document);
    QVERIFY(snapshot);
    QCOMPARE(snapshot->records.size(), 19);
}

void TestTickerServer::fixtureServedAsItStands()
{
    const QByteArray fixture = fileContents("tickers_rules.json");
    QVERIFY(!fixture.isEmpty());
    TickerServer server(1);
    server.setLogging(false);
    server.setFixture(fixture);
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
    QTest::newRow("query ignored") << "get_user_tickers?x=1" << QByteArray("GET") << 200;
}

void TestTickerServer::otherRequests()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, verb);
    QFETCH(int, status);

    TickerServer server(1);
    server.setLogging(false);
    QSignalSpy served(&server, &TickerServer::served);
    const QUrl base = baseOf(server.listen(QHostAddress::LocalHost, 0));
    QCOMPARE(rawGet(base.resolved(QUrl(path)), "identity", verb).status, status);
    // One log line per request, whatever its fate.
    QCOMPARE(served.size(), 1);
    QVERIFY(served.first().first().toString().contains(QString::number(status)));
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
    const auto expected = TVXAPIClient::decodeTickerDocument(fileContents("tickers_rules.json"));
    QVERIFY(snapshot->records == expected->records);

    tickerd.terminate();
    QVERIFY(tickerd.waitForFinished(10000));
    QVERIFY(tickerd.readAllStandardError().contains("GET /get_user_tickers 200"));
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
