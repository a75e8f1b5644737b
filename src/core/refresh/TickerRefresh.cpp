#include "refresh/TickerRefresh.h"

#include "alerts/AlertRuleStore.h"
#include "refresh/RefreshInterval.h"
#include "settings/SettingsStore.h"

#include <QTimer>

TickerRefresh::TickerRefresh(SettingsStore &store, NotificationCenter &center, Fetcher fetcher,
                             AlertCheck::Deliver deliver)
    : m_store(store)
    , m_center(center)
    , m_fetcher(std::move(fetcher))
    , m_deliver(std::move(deliver))
{}

TickerRefresh::Fetcher TickerRefresh::clientFetcher(TVXAPIClient &client)
{
    return [&client](TVXAPIClient::SuccessCallback success) {
        client.getAllDataSuccess(std::move(success));
    };
}

void TickerRefresh::fetch(TVXAPIClient::SuccessCallback onSnapshot) const
{
    if (m_fetcher) {
        m_fetcher(std::move(onSnapshot));
    }
}

void TickerRefresh::queueAlertCheck(const TVXAgentMap &records) const
{
    if (!m_alertsEnabled) {
        return;
    }
    // After the rest of this refresh (update time, status text) is done.
    QTimer::singleShot(0, &m_context, [this, records] {
        const SettingsStore::Batch batch(m_store);
        AlertRuleStore rules(m_store);
        AlertCheck::check(records, rules, m_center, m_deliver);
    });
}

std::chrono::milliseconds TickerRefresh::timerInterval() const
{
    return RefreshInterval::currentTimerInterval(m_store);
}
