#include "alerts/AlertRuleStore.h"
#include "refresh/MarketFeed.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsStore.h"
#include "support/LoopbackHttpServer.h"

#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <memory>

using namespace std::chrono_literals;

// The one refresh both programs drive: the fetch, the timer, the last
// snapshot, staleness and the alert check after every snapshot.
class TestMarketFeed : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<SettingsStore> m_store;
    // The fetches the feed started, each waiting for its answer.
    QList<TickerClient::SuccessCallback> m_successes;
    QList<TickerClient::FailureCallback> m_failures;
    QStringList m_events;

    static MarketQuoteMap ltcAt(double cny)
    {
        MarketQuote market;
        market.setLastPrice(Price::priceWithUsd(TickerValue(cny / 6), TickerValue(cny)));
        return {{QStringLiteral("okcoin_ltc"), market}};
    }

    std::unique_ptr<MarketFeed> makeFeed()
    {
        return std::make_unique<MarketFeed>(
            *m_store,
            [this](TickerClient::SuccessCallback success, TickerClient::FailureCallback failure) {
                m_successes << std::move(success);
                m_failures << std::move(failure);
            },
            [this](const QString &title, const QString &body) { m_events << title + "|" + body; });
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_dir.isValid());
        QFile::remove(m_dir.filePath("settings.json"));
        m_store = std::make_unique<SettingsStore>(m_dir.filePath("settings.json"));
        AlertRuleStore(*m_store).save("rule-1", "OkCoin LTC", "小于", "RMB", "150");
        m_successes.clear();
        m_failures.clear();
        m_events.clear();
    }

    void cleanup() { m_store.reset(); }

    void snapshotThenAlerts_data()
    {
        QTest::addColumn<bool>("alerts");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("alerts on")
            << true << QStringList{"snapshot", "Tarvex|OkCoin LTC的价格已经小于￥150"};
        QTest::newRow("alerts off") << false << QStringList{"snapshot"};
    }

    void snapshotThenAlerts()
    {
        QFETCH(bool, alerts);
        QFETCH(QStringList, expected);
        auto feed = makeFeed();
        feed->setAlertsEnabled(alerts);
        QVERIFY(m_store->synchronize());
        const QByteArray before = [this] {
            QFile file(m_store->filePath());
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        connect(feed.get(), &MarketFeed::snapshotChanged, this, [&] {
            m_events << "snapshot";
            QCOMPARE(feed->records().value("okcoin_ltc").lastPrice().cny().doubleValue(), 149.0);
            QCOMPARE(feed->updateTime().toString(), "10:00");
        });

        feed->refresh();
        QCOMPARE(m_successes.size(), 1);
        m_successes.first()({ltcAt(149), TickerValue("10:00")});
        // The check is queued, not run inside the refresh.
        QCOMPARE(m_events, QStringList{"snapshot"});
        QTRY_COMPARE(m_events, expected);
        QTest::qWait(50);
        QCOMPARE(m_events, expected);
        QVERIFY(m_store->synchronize());
        QFile file(m_store->filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll() == before, !alerts);
        QCOMPARE(AlertRuleStore(*m_store).rules().value(0).invalid, alerts);
    }

    void startInterval_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("expectedMs");
        QTest::newRow("absent: the default") << QVariant() << 20000;
        QTest::newRow("stored 60") << QVariant(60) << 60000;
        QTest::newRow("stored 7.5") << QVariant(7.5) << 7500;
        QTest::newRow("below 5 runs at 5") << QVariant(3) << 5000;
        QTest::newRow("0 runs at 5") << QVariant(0) << 5000;
        QTest::newRow("negative runs at 5") << QVariant(-10) << 5000;
    }

    void startInterval()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, expectedMs);
        if (stored.isValid()) {
            m_store->setValue(SettingsKeys::UserInterval, stored);
        }
        auto feed = makeFeed();
        feed->start();
        QCOMPARE(m_successes.size(), 1);
        QVERIFY(feed->timer().isActive());
        QVERIFY(!feed->timer().isSingleShot());
        QCOMPARE(feed->timer().timerType(), Qt::VeryCoarseTimer);
        QCOMPARE(feed->timer().interval(), expectedMs);
        // The feed reads the settings, it never writes the interval.
        QCOMPARE(m_store->value(SettingsKeys::UserInterval), stored);
    }

    void followStoredInterval_data()
    {
        QTest::addColumn<QVariant>("newInterval");
        QTest::addColumn<int>("expectedMs");
        QTest::newRow("30") << QVariant(30) << 30000;
        QTest::newRow("below 5") << QVariant(1) << 5000;
        QTest::newRow("0") << QVariant(0) << 5000;
        QTest::newRow("removed: unchanged") << QVariant() << 60000;
    }

    void followStoredInterval()
    {
        QFETCH(QVariant, newInterval);
        QFETCH(int, expectedMs);
        m_store->setValue(SettingsKeys::UserInterval, 60);
        auto feed = makeFeed();
        feed->start();
        m_store->setValue(SettingsKeys::UserInterval, newInterval);
        feed->followStoredInterval();
        QVERIFY(feed->timer().isActive());
        QCOMPARE(feed->timer().interval(), expectedMs);
        // No fetch at once: the next one comes one new interval later.
        QCOMPARE(m_successes.size(), 1);
    }

    void timerDrivesFetches()
    {
        m_store->setValue(SettingsKeys::UserInterval, 1);
        auto feed = makeFeed();
        feed->start();
        // The interval is read again at every tick.
        m_store->setValue(SettingsKeys::UserInterval, 30);
        QSignalSpy ticks(&feed->timer(), &QTimer::timeout);
        // One tick of the 5-second floor.
        QVERIFY(ticks.wait(8000));
        QCOMPARE(m_successes.size(), 2);
        QCOMPARE(feed->timer().interval(), 30000);
        feed->stop();
        QVERIFY(!feed->timer().isActive());
    }

    void failureIsTyped()
    {
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        server.setResponder(LoopbackHttpServer::respond(503, "busy", {{"Retry-After", "90"}}));
        TickerClient client(server.baseUrl());
        MarketFeed feed(*m_store, MarketFeed::fetchingFrom(client), {});
        QSignalSpy failed(&feed, &MarketFeed::fetchFailed);
        QSignalSpy snapshots(&feed, &MarketFeed::snapshotChanged);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^faild:"));
        feed.refresh();
        QVERIFY(failed.wait(10000));
        const auto error = failed.first().first().value<FetchError>();
        QCOMPARE(error.status, 503);
        QVERIFY(error.retryAfter);
        QCOMPARE(error.retryAfter->count(), 90);
        QVERIFY(!error.reason.isEmpty());
        QCOMPARE(snapshots.size(), 0);
    }

    // Three intervals without a good refresh; each failed fetch looks, and
    // so does every tick. A failure that comes in past the third interval
    // marks the prices old at once.
    void staleAfterThreeIntervals()
    {
        m_store->setValue(SettingsKeys::StatusMarket, "okcoin_ltc");
        QDateTime now(QDate(2026, 12, 18), QTime(14, 0), QTimeZone::utc());
        auto feed = makeFeed();
        feed->setClock([&now] { return now; });
        QSignalSpy staleness(feed.get(), &MarketFeed::staleChanged);
        feed->start();
        m_successes.takeLast()({ltcAt(149), TickerValue("14:00")});
        QVERIFY(!feed->isStale());
        QCOMPARE(staleness.size(), 0);
        const QDateTime success = now;

        for (int tick = 1; tick <= 2; ++tick) {
            now = now.addSecs(20);
            feed->refresh();
            m_failures.takeLast()({QStringLiteral("refused"), 0, std::nullopt});
            QVERIFY(!feed->isStale());
        }
        QCOMPARE(staleness.size(), 0);
        now = now.addSecs(18);
        feed->refresh();
        QVERIFY(!feed->isStale());
        // The answer takes a while: past the third interval.
        now = now.addSecs(5);
        m_failures.takeLast()({QStringLiteral("refused"), 0, std::nullopt});
        QVERIFY(feed->isStale());
        QCOMPARE(feed->staleSince(), success);
        QCOMPARE(staleness.size(), 1);
        // While old, every look says so again: the age they show grows.
        now = now.addSecs(20);
        feed->refresh();
        QCOMPARE(staleness.size(), 2);

        now = now.addSecs(20);
        m_successes.takeLast()({ltcAt(150), TickerValue("14:01")});
        QVERIFY(!feed->isStale());
        QVERIFY(feed->staleSince().isNull());
        QCOMPARE(staleness.size(), 3);
        feed->refresh();
        QCOMPARE(staleness.size(), 3);
    }

    void staleWhenTheServerSaysSo_data()
    {
        QTest::addColumn<QVariant>("statusMarket");
        QTest::addColumn<double>("age");
        QTest::addColumn<bool>("stale");
        // Older than three 20-second intervals, and than two minutes.
        QTest::newRow("300 s old") << QVariant("okcoin_ltc") << 300.0 << true;
        QTest::newRow("8 s old") << QVariant("okcoin_ltc") << 8.0 << false;
        QTest::newRow("under two minutes") << QVariant("okcoin_ltc") << 100.0 << false;
        QTest::newRow("another market's age") << QVariant("huobi") << 300.0 << false;
        QTest::newRow("no status market") << QVariant() << 300.0 << false;
    }

    void staleWhenTheServerSaysSo()
    {
        QFETCH(QVariant, statusMarket);
        QFETCH(double, age);
        QFETCH(bool, stale);
        m_store->setValue(SettingsKeys::StatusMarket, statusMarket);
        QDateTime now(QDate(2026, 12, 18), QTime(14, 0), QTimeZone::utc());
        auto feed = makeFeed();
        feed->setClock([&now] { return now; });
        feed->start();
        MarketQuoteMap records = ltcAt(149);
        records["okcoin_ltc"].setAge(TickerValue(age));
        m_successes.takeLast()({records, TickerValue("14:00")});
        QCOMPARE(feed->isStale(), stale);
        if (stale) {
            QCOMPARE(feed->staleSince(), now.addSecs(-qint64(age)));
        }
    }
};

QTEST_GUILESS_MAIN(TestMarketFeed)
#include "TestMarketFeed.moc"
