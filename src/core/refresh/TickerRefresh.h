#pragma once

#include "alerts/AlertCheck.h"
#include "market/TVXAPIClient.h"

#include <QObject>
#include <chrono>
#include <functional>

class NotificationCenter;
class SettingsStore;

// One refresh from the fetch to the alert check, the same for the tray program
// and the headless command: a fetch hands its snapshot to the caller, and the
// snapshot's records are checked against the price alerts, queued behind the
// rest of the refresh. Delivering a fired alert is left to `deliver`.
class TickerRefresh
{
public:
    // Starts one fetch; the callback runs only on success.
    using Fetcher = std::function<void(TVXAPIClient::SuccessCallback)>;

    TickerRefresh(SettingsStore &store, NotificationCenter &center, Fetcher fetcher,
                  AlertCheck::Deliver deliver);

    // Fetches through the shared ticker client.
    static Fetcher clientFetcher(TVXAPIClient &client);

    SettingsStore &store() const { return m_store; }
    NotificationCenter &center() const { return m_center; }

    // Starts one fetch; `onSnapshot` runs only on success.
    void fetch(TVXAPIClient::SuccessCallback onSnapshot) const;
    // Queues the alert check of `records` (nothing when alerts are off); it
    // runs once the event loop is back, unless this refresh is gone by then.
    void queueAlertCheck(const TVXAgentMap &records) const;
    // Off for a command that only reads: no rule fires, nothing is written.
    void setAlertsEnabled(bool enabled) { m_alertsEnabled = enabled; }
    bool alertsEnabled() const { return m_alertsEnabled; }

    // The refresh timer's period for the interval stored now.
    std::chrono::milliseconds timerInterval() const;

private:
    SettingsStore &m_store;
    NotificationCenter &m_center;
    Fetcher m_fetcher;
    AlertCheck::Deliver m_deliver;
    bool m_alertsEnabled = true;
    // Queued checks die with this refresh, before the store they read.
    mutable QObject m_context;
};
