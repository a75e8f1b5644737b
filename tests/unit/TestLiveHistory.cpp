#include "history/PriceHistory.h"
#include "live/LiveTickerFeed.h"
#include "support/StandInExchanges.h"
#include "support/TickerFixtures.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>
#include <memory>

namespace {

const QDateTime kStart(QDate(2026, 12, 18), QTime(9, 30, 0), QTimeZone::utc());

} // namespace

// The live feed's cycles as the history takes them: what each cycle brought
// fresh, a gap where a source failed, the prices the document served.
class TestLiveHistory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cyclesBecomeHistory();

private:
    PriceCycle poll();

    std::unique_ptr<StandInExchanges> m_exchanges;
    std::unique_ptr<LiveTickerFeed> m_feed;
    QDateTime m_now;
};

void TestLiveHistory::init()
{
    m_exchanges = std::make_unique<StandInExchanges>();
    QVERIFY(m_exchanges->listen());
    m_exchanges->setClock([this] { return m_now; });
    m_now = kStart;
    LiveTickerFeed::Settings settings;
    settings.pollInterval = std::chrono::seconds(1);
    settings.sourceUrls = m_exchanges->sourceUrls();
    settings.fixedUsdToCny = 7.0;
    settings.clock = [this] { return m_now; };
    m_feed = std::make_unique<LiveTickerFeed>(settings);
    m_feed->setLogging(false);
}

PriceCycle TestLiveHistory::poll()
{
    QSignalSpy prices(m_feed.get(), &LiveTickerFeed::cyclePrices);
    m_feed->pollNow();
    if (prices.isEmpty() && !prices.wait(5000)) {
        return {};
    }
    return prices.first().first().value<PriceCycle>();
}

void TestLiveHistory::cyclesBecomeHistory()
{
    PriceHistory history(nullptr, [this] { return m_now.toSecsSinceEpoch(); });
    connect(m_feed.get(), &LiveTickerFeed::cyclePrices, this,
            [&history](const PriceCycle &cycle) { history.record(cycle); });

    const PriceCycle first = poll();
    QCOMPARE(first.time, kStart.toSecsSinceEpoch());
    QCOMPARE(first.prices.size(), 12);
    // The prices the document serves, in both currencies.
    const QJsonObject document = QJsonDocument::fromJson(m_feed->current().json).object();
    const QJsonObject okcoin =
        TickerFixtures::tickerOf(document, "okcoin").value("last").toObject();
    const auto points = history.points(QStringLiteral("okcoin"), HistoryRange::Range::Day);
    QCOMPARE(points.size(), size_t(1));
    QCOMPARE(points[0].usd, okcoin.value("usd").toDouble());
    QCOMPARE(points[0].cny, okcoin.value("cny").toDouble());

    // htx fails: its market keeps its values in the document, not in the history.
    m_exchanges->fail("htx", "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n");
    m_now = kStart.addSecs(10);
    const PriceCycle failing = poll();
    QCOMPARE(failing.prices.size(), 11);
    QVERIFY(
        !TickerFixtures::tickerOf(QJsonDocument::fromJson(m_feed->current().json).object(), "huobi")
             .isEmpty());
    m_exchanges->recover("htx");
    m_now = kStart.addSecs(20);
    QCOMPARE(poll().prices.size(), 12);

    const auto huobi = history.points(QStringLiteral("huobi"), HistoryRange::Range::Day);
    QCOMPARE(huobi.size(), size_t(2));
    QCOMPARE(huobi[0].time, kStart.toSecsSinceEpoch());
    QCOMPARE(huobi[1].time, kStart.addSecs(20).toSecsSinceEpoch());
    QCOMPARE(history.points(QStringLiteral("okcoin"), HistoryRange::Range::Day).size(), size_t(3));
}

QTEST_GUILESS_MAIN(TestLiveHistory)
#include "TestLiveHistory.moc"
