#include "refresh/HistoryFeed.h"

#include <QtDebug>

HistoryFeed::HistoryFeed(BaseUrlSource baseUrl, QObject *parent)
    : QObject(parent)
    , m_baseUrl(std::move(baseUrl))
    , m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::VeryCoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, &HistoryFeed::poll);
}

HistoryFeed::~HistoryFeed() = default;

HistoryClient &HistoryFeed::client()
{
    const QUrl url = m_baseUrl();
    if (!m_client || url != m_clientUrl) {
        // A request under way goes with the old client, its answer unheard.
        m_client = std::make_unique<HistoryClient>(url);
        m_clientUrl = url;
        m_inFlight = false;
    }
    return *m_client;
}

void HistoryFeed::setMarkets(const QStringList &keys)
{
    if (keys == m_markets) {
        return;
    }
    m_markets = keys;
    m_marketsChanged = true;
    ++m_generation;
    m_inFlight = false;
    bool dropped = false;
    for (auto it = m_day.markets.begin(); it != m_day.markets.end();) {
        if (keys.contains(it.key())) {
            ++it;
        } else {
            it = m_day.markets.erase(it);
            dropped = true;
        }
    }
    if (dropped) {
        Q_EMIT dayChanged();
    }
    if (m_wanted) {
        poll();
    }
}

void HistoryFeed::setWanted(bool wanted)
{
    if (wanted == m_wanted) {
        return;
    }
    m_wanted = wanted;
    if (!wanted) {
        m_timer.stop();
        return;
    }
    const bool due =
        m_marketsChanged || !m_lastPoll.isValid() ||
        m_lastPoll.msecsTo(m_clock()) >= std::chrono::milliseconds(kInterval).count() ||
        m_state == State::NotFetched;
    if (due) {
        poll();
    } else {
        scheduleNext();
    }
}

void HistoryFeed::scheduleNext()
{
    if (!m_wanted) {
        return;
    }
    const qint64 since = m_lastPoll.isValid() ? m_lastPoll.msecsTo(m_clock()) : 0;
    const qint64 interval = std::chrono::milliseconds(kInterval).count();
    m_timer.start(int(qBound<qint64>(0, interval - since, interval)));
}

const PriceSeries *HistoryFeed::series(const QString &key) const
{
    const auto found = m_day.markets.constFind(key);
    return found == m_day.markets.cend() ? nullptr : &*found;
}

void HistoryFeed::poll()
{
    HistoryClient &history = client();
    if (m_inFlight) {
        return;
    }
    m_lastPoll = m_clock();
    m_marketsChanged = false;
    if (m_markets.isEmpty()) {
        scheduleNext();
        return;
    }
    m_inFlight = true;
    const quint64 generation = m_generation;
    history.fetch(
        m_markets, QString::fromLatin1(kDayRange),
        [this, generation](const PriceHistoryReply &reply) {
            if (generation != m_generation) {
                return;
            }
            m_inFlight = false;
            m_day = reply;
            m_state = State::Fetched;
            Q_EMIT dayChanged();
            scheduleNext();
        },
        [this, generation](const HistoryClient::Failure &failure) {
            if (generation != m_generation) {
                return;
            }
            m_inFlight = false;
            const State state = failure.noHistory ? State::NoHistory : State::Failed;
            if (failure.noHistory) {
                // An older server: nothing to draw, and nothing to log.
                m_day = PriceHistoryReply();
            } else {
                qWarning().noquote() << QStringLiteral("history: %1").arg(failure.error.reason);
            }
            if (state != m_state || failure.noHistory) {
                m_state = state;
                Q_EMIT dayChanged();
            }
            scheduleNext();
        },
        kDayStep);
}

void HistoryFeed::fetch(const QStringList &markets, const QString &range,
                        HistoryClient::SuccessCallback success,
                        HistoryClient::FailureCallback failure, int step)
{
    client().fetch(markets, range, std::move(success), std::move(failure), step);
}

// In its own object file, as the clients': a program that shows no history
// (the ticker server) links none of it.
#include "moc_HistoryFeed.cpp"
