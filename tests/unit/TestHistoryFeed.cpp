#include "market/HistoryClient.h"
#include "net/ZlibCodec.h"
#include "refresh/HistoryFeed.h"
#include "support/HistoryFixtures.h"
#include "support/LoopbackHttpServer.h"
#include "support/LoopbackUnixHttpServer.h"

#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QUrlQuery>
#include <memory>

namespace {

constexpr qint64 kTo = 1798934400;

// The request line's path and query.
QString targetOf(const QByteArray &request)
{
    return QString::fromLatin1(request.left(request.indexOf('\r')).split(' ').value(1));
}

} // namespace

// The history feed against a real loopback server: when it asks (only while
// wanted, at most once per interval on its own clock), what it asks, and what
// it keeps of each answer.
class TestHistoryFeed : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void asksNothingUntilWanted();
    void wantedAsksAtOnce();
    void askedAgainOnlyAfterTheInterval();
    void answers_data();
    void answers();
    void newMarketsAreAskedAndOldOnesDropped();
    void followsTheClientsAddress();
    void overTheUsersSocket();
    void chartFetchOfOneRange();

private:
    // Answers `status` with `body` (a day of okcoin and okcoin_ltc when empty).
    void serve(int status, const QByteArray &body = {});
    // Asks once more through the feed and waits for it: every request the
    // feed made before has then been seen by the server.
    void settle();

    std::unique_ptr<LoopbackHttpServer> m_server;
    std::unique_ptr<HistoryFeed> m_feed;
    QDateTime m_now;
    QByteArray m_day;
};

void TestHistoryFeed::init()
{
    m_server = std::make_unique<LoopbackHttpServer>();
    QVERIFY(m_server->listen());
    m_day = HistoryFixtures::document({{"okcoin", HistoryFixtures::line(kTo, 3, 10, 87000, 1)},
                                       {"okcoin_ltc", HistoryFixtures::line(kTo, 2, 10, 70, -1)}},
                                      kTo);
    serve(200);
    m_now = QDateTime::fromSecsSinceEpoch(kTo, Qt::UTC);
    m_feed = std::make_unique<HistoryFeed>([this] { return m_server->baseUrl(); });
    m_feed->setClock([this] { return m_now; });
    m_feed->setMarkets({"okcoin", "okcoin_ltc"});
}

void TestHistoryFeed::cleanup()
{
    m_feed.reset();
    m_server.reset();
}

void TestHistoryFeed::serve(int status, const QByteArray &body)
{
    m_server->setResponder(LoopbackHttpServer::respond(status, body.isEmpty() ? m_day : body,
                                                       {{"Content-Type", "application/json"}}));
}

void TestHistoryFeed::settle()
{
    bool done = false;
    m_feed->fetch(
        {"bitstamp"}, "30d", [&](const PriceHistoryReply &) { done = true; },
        [&](const HistoryClient::Failure &) { done = true; });
    QTRY_VERIFY(done);
}

void TestHistoryFeed::asksNothingUntilWanted()
{
    QSignalSpy changed(m_feed.get(), &HistoryFeed::dayChanged);
    settle();
    QCOMPARE(m_server->requests().size(), 1);
    QVERIFY(targetOf(m_server->requests().first()).contains("range=30d"));
    QCOMPARE(m_feed->state(), HistoryFeed::State::NotFetched);
    QCOMPARE(changed.size(), 0);
    // Wanted, then not: one request, and the timer no longer runs.
    m_feed->setWanted(true);
    m_feed->setWanted(false);
    settle();
    QCOMPARE(m_server->requests().size(), 3);
}

void TestHistoryFeed::wantedAsksAtOnce()
{
    QSignalSpy changed(m_feed.get(), &HistoryFeed::dayChanged);
    m_feed->setWanted(true);
    QTRY_COMPARE(m_feed->state(), HistoryFeed::State::Fetched);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(m_server->requests().size(), 1);
    const QUrlQuery query(QUrl(targetOf(m_server->requests().first())));
    QCOMPARE(QUrl(targetOf(m_server->requests().first())).path(), "/history");
    QCOMPARE(query.queryItemValue("markets", QUrl::FullyDecoded), "okcoin,okcoin_ltc");
    QCOMPARE(query.queryItemValue("range"), "24h");
    QCOMPARE(query.queryItemValue("step"), "300");
    QVERIFY(m_server->requests().first().contains("Accept-Encoding: gzip"));
    QCOMPARE(m_feed->day().to, kTo);
    QCOMPARE(m_feed->series("okcoin")->usd, (QList<double>{87000, 87001, 87002}));
    QCOMPARE(m_feed->series("okcoin_ltc")->size(), 2);
    QVERIFY(!m_feed->series("bitstamp"));
}

void TestHistoryFeed::askedAgainOnlyAfterTheInterval()
{
    m_feed->setWanted(true);
    QTRY_COMPARE(m_feed->state(), HistoryFeed::State::Fetched);
    // The popover closed and opened again a minute later: the day is fresh.
    m_feed->setWanted(false);
    m_now = m_now.addSecs(60);
    m_feed->setWanted(true);
    settle();
    QCOMPARE(m_server->requests().size(), 2);
    // Five minutes after the last: asked again at once.
    m_feed->setWanted(false);
    m_now = m_now.addSecs(4 * 60);
    m_feed->setWanted(true);
    QTRY_COMPARE(m_server->requests().size(), 3);
    QVERIFY(targetOf(m_server->requests().last()).contains("range=24h"));
}

void TestHistoryFeed::answers_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("state");
    // Whether the day fetched before is kept.
    QTest::addColumn<bool>("kept");

    QTest::newRow("404: a server without history")
        << 404 << QByteArray("Not found") << int(HistoryFeed::State::NoHistory) << false;
    QTest::newRow("500") << 500 << QByteArray("oops") << int(HistoryFeed::State::Failed) << true;
    QTest::newRow("400") << 400 << QByteArray("too many markets: 13 (at most 12)")
                         << int(HistoryFeed::State::Failed) << true;
    QTest::newRow("a 200 that is no history")
        << 200 << QByteArray("<html></html>") << int(HistoryFeed::State::Failed) << true;
    QTest::newRow("a 200 with arrays of different lengths")
        << 200 << QByteArray(R"({"markets":{"okcoin":{"time":[1],"usd":[],"cny":[]}}})")
        << int(HistoryFeed::State::Failed) << true;
}

// The first day arrives; the next poll gets another answer.
void TestHistoryFeed::answers()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, state);
    QFETCH(bool, kept);
    m_feed->setWanted(true);
    QTRY_COMPARE(m_feed->state(), HistoryFeed::State::Fetched);
    QSignalSpy changed(m_feed.get(), &HistoryFeed::dayChanged);
    serve(status, body);
    if (state == int(HistoryFeed::State::Failed)) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^history: "));
    }
    m_feed->poll();
    QTRY_COMPARE(int(m_feed->state()), state);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(m_feed->series("okcoin") != nullptr, kept);
    // A server that starts keeping history is drawn at the next poll.
    serve(200);
    m_feed->poll();
    QTRY_COMPARE(m_feed->state(), HistoryFeed::State::Fetched);
    QVERIFY(m_feed->series("okcoin"));
}

void TestHistoryFeed::newMarketsAreAskedAndOldOnesDropped()
{
    m_feed->setWanted(true);
    QTRY_COMPARE(m_feed->state(), HistoryFeed::State::Fetched);
    QSignalSpy changed(m_feed.get(), &HistoryFeed::dayChanged);
    m_feed->setMarkets({"okcoin"});
    // Dropped at once, asked again while wanted.
    QCOMPARE(changed.size(), 1);
    QVERIFY(!m_feed->series("okcoin_ltc"));
    QTRY_COMPARE(m_server->requests().size(), 2);
    const QUrlQuery query(QUrl(targetOf(m_server->requests().last())));
    QCOMPARE(query.queryItemValue("markets"), "okcoin");
    // The same list again asks nothing.
    QTRY_COMPARE(changed.size(), 2);
    m_feed->setMarkets({"okcoin"});
    settle();
    QCOMPARE(m_server->requests().size(), 3);
}

// The tray's client moves to the user's socket: the history goes along.
void TestHistoryFeed::followsTheClientsAddress()
{
    m_feed->setWanted(true);
    QTRY_COMPARE(m_feed->state(), HistoryFeed::State::Fetched);
    LoopbackHttpServer other;
    QVERIFY(other.listen());
    other.setResponder(LoopbackHttpServer::respond(404, "Not found"));
    QUrl url = other.baseUrl();
    HistoryFeed moved([&url] { return url; });
    moved.setMarkets({"okcoin"});
    moved.setWanted(true);
    QTRY_COMPARE(moved.state(), HistoryFeed::State::NoHistory);
    QCOMPARE(other.requests().size(), 1);
    url = m_server->baseUrl();
    moved.poll();
    QTRY_COMPARE(moved.state(), HistoryFeed::State::Fetched);
    QCOMPARE(other.requests().size(), 1);
}

// The tray's client on the user's server socket: the history asks there too,
// gzip and all.
void TestHistoryFeed::overTheUsersSocket()
{
    LoopbackUnixHttpServer server(LoopbackHttpServer::response(
        200, ZlibCodec::compress(m_day, ZlibCodec::Format::Gzip),
        {{"Content-Type", "application/json"}, {"Content-Encoding", "gzip"}}));
    QVERIFY(server.listen());
    const QUrl url(QStringLiteral("unix:") + server.socketPath());
    HistoryFeed feed([&url] { return url; });
    feed.setMarkets({"okcoin"});
    feed.setWanted(true);
    QTRY_COMPARE(feed.state(), HistoryFeed::State::Fetched);
    QCOMPARE(feed.series("okcoin")->size(), 3);
    QCOMPARE(server.requests().size(), 1);
    QVERIFY(
        server.requests().first().startsWith("GET /history?markets=okcoin&range=24h&step=300 "));
    QVERIFY(server.requests().first().contains("Host: localhost"));
}

void TestHistoryFeed::chartFetchOfOneRange()
{
    std::optional<PriceHistoryReply> reply;
    m_feed->fetch({"okcoin"}, "7d", [&](const PriceHistoryReply &got) { reply = got; }, {});
    QTRY_VERIFY(reply);
    QCOMPARE(reply->markets.value("okcoin").size(), 3);
    // Not kept as the day, not repeated.
    QCOMPARE(m_feed->state(), HistoryFeed::State::NotFetched);
    QVERIFY(!m_feed->series("okcoin"));
    // A 404 is "no history", not an error.
    serve(404, "Not found");
    std::optional<HistoryClient::Failure> failure;
    m_feed->fetch({"okcoin"}, "7d", {}, [&](const HistoryClient::Failure &got) { failure = got; });
    QTRY_VERIFY(failure);
    QVERIFY(failure->noHistory);
    QCOMPARE(failure->error.status, 404);
}

QTEST_GUILESS_MAIN(TestHistoryFeed)
#include "TestHistoryFeed.moc"
