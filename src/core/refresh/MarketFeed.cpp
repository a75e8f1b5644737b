#include "refresh/MarketFeed.h"

#include "refresh/RefreshInterval.h"
#include "refresh/Staleness.h"
#include "settings/SettingsStore.h"
#include "settings/UserSettings.h"

#include <QPointer>
#include <memory>

MarketFeed::MarketFeed(SettingsStore &store, Fetcher fetcher, AlertCheck::Deliver deliver,
                       QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_fetcher(std::move(fetcher))
    , m_alertCheck(store, std::move(deliver))
{
    // Whole seconds are precise enough for a price ticker, and let the
    // system batch our wake-ups with others'.
    m_timer.setTimerType(Qt::VeryCoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, &MarketFeed::tick);
}

MarketFeed::~MarketFeed() = default;

MarketFeed::Fetcher MarketFeed::fetchingFrom(TickerClient &client)
{
    return [&client](TickerClient::SuccessCallback success, TickerClient::FailureCallback failure) {
        client.fetch(std::move(success), std::move(failure));
    };
}

void MarketFeed::start()
{
    m_lastSuccess = m_clock();
    m_timer.start(RefreshInterval::currentTimerInterval(m_store));
    refresh();
}

void MarketFeed::stop()
{
    m_timer.stop();
}

void MarketFeed::tick()
{
    // One look at the settings for the tick and the refresh it starts.
    const SettingsStore::Batch batch(m_store);
    // Read at every tick, so that an interval stored by another program
    // shows without a restart.
    const auto interval = RefreshInterval::currentTimerInterval(m_store);
    if (m_timer.intervalAsDuration() != interval) {
        m_timer.start(interval);
    }
    refresh();
}

void MarketFeed::followStoredInterval()
{
    const std::optional<double> seconds = RefreshInterval::storedSeconds(m_store);
    if (!seconds) {
        return;
    }
    m_timer.start(RefreshInterval::timerInterval(*seconds));
}

void MarketFeed::refresh()
{
    const SettingsStore::Batch batch(m_store);
    if (!m_lastSuccess.isValid()) {
        m_lastSuccess = m_clock();
    }
    checkStaleness();
    if (!m_fetcher) {
        return;
    }
    QPointer<MarketFeed> self(this);
    m_fetcher(
        [self](const TickerSnapshot &snapshot) {
            if (self) {
                self->take(snapshot);
            }
        },
        [self](const FetchError &error) {
            if (self) {
                self->fail(error);
            }
        });
}

void MarketFeed::take(const TickerSnapshot &snapshot)
{
    const SettingsStore::Batch batch(m_store);
    m_snapshot = snapshot;
    m_hasSnapshot = true;
    m_failure.reset();
    m_lastSuccess = m_clock();
    queueAlertCheck(m_snapshot.records);
    checkStaleness();
    Q_EMIT snapshotChanged();
}

void MarketFeed::fail(const FetchError &error)
{
    const SettingsStore::Batch batch(m_store);
    m_failure = error;
    checkStaleness();
    Q_EMIT fetchFailed(error);
}

void MarketFeed::checkStaleness()
{
    const std::chrono::milliseconds interval = RefreshInterval::currentTimerInterval(m_store);
    const QDateTime now = m_clock();
    bool stale = Staleness::isStale(m_lastSuccess, now, double(interval.count()) / 1000.0);
    QDateTime since = m_lastSuccess;
    // The server may say the status market's values are old by themselves.
    const QString statusKey = UserSettings(m_store).statusMarket();
    const auto market = statusKey.isNull() ? m_snapshot.records.constEnd()
                                           : m_snapshot.records.constFind(statusKey);
    if (!stale && market != m_snapshot.records.constEnd() && !market->age().isAbsent()) {
        const double age = market->age().doubleValue();
        if (age > double(Staleness::staleAge(interval).count())) {
            stale = true;
            since = now.addSecs(-qint64(age));
        }
    }
    const bool wasStale = m_stale;
    m_stale = stale;
    m_staleSince = stale ? since : QDateTime();
    if (stale || wasStale) {
        Q_EMIT staleChanged();
    }
}

void MarketFeed::queueAlertCheck(const MarketQuoteMap &records)
{
    if (!m_alertsEnabled) {
        return;
    }
    // After the rest of this refresh (the table, the status text) is done,
    // on the settings as this refresh read them: no second look at the file
    // one pass of the event loop later. The check's own write looks again,
    // under the file's lock, so nothing written meanwhile is lost.
    auto asRead = std::make_shared<const SettingsStore::Batch>(m_store);
    QTimer::singleShot(0, &m_checks, [this, records, asRead] { m_alertCheck.check(records); });
}

// The meta-object here, as the ticker client's is: a program that does not
// drive a feed (the ticker server) then links neither it nor the client.
#include "moc_MarketFeed.cpp"
