#pragma once

#include "alerts/AlertCheck.h"
#include "market/FetchError.h"
#include "market/MarketQuote.h"
#include "market/TickerClient.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>
#include <functional>
#include <optional>

class SettingsStore;

// The market data both programs show. It fetches the ticker document at once
// and then once per stored interval, keeps the last snapshot, says when the
// prices are old, and checks the price alerts after every snapshot. The tray
// program and tarvex-cli drive this one object and only show what it signals.
class MarketFeed : public QObject
{
    Q_OBJECT

public:
    // Starts one fetch; exactly one of the two callbacks runs, later.
    using Fetcher =
        std::function<void(TickerClient::SuccessCallback, TickerClient::FailureCallback)>;

    // Fired alerts go to `deliver`; writes nothing but the rules the check
    // fires (and none while alerts are off).
    MarketFeed(SettingsStore &store, Fetcher fetcher, AlertCheck::Deliver deliver,
               QObject *parent = nullptr);
    ~MarketFeed() override;

    // Fetches through `client`, which must outlive the feed.
    static Fetcher fetchingFrom(TickerClient &client);

    SettingsStore &store() const { return m_store; }
    // Runs after every snapshot; its ruleFired() says which rule fired.
    AlertCheck &alertCheck() { return m_alertCheck; }

    // Fetches now, then at the stored interval (the default when none is
    // stored, at least five seconds), read again at every tick.
    void start();
    void stop();
    // Fetches now; the timer keeps its beat.
    void refresh();
    // Restarts the timer with the interval stored now, counting from now; no
    // fetch. Nothing changes while none is stored.
    void followStoredInterval();
    const QTimer &timer() const { return m_timer; }

    // The last snapshot; empty records and no time before the first one.
    const TickerSnapshot &snapshot() const { return m_snapshot; }
    // Whether one came: an empty document is a snapshot too.
    bool hasSnapshot() const { return m_hasSnapshot; }
    const MarketQuoteMap &records() const { return m_snapshot.records; }
    const TickerValue &updateTime() const { return m_snapshot.updateTime; }
    // Why the last fetch failed, while none has succeeded since.
    const std::optional<FetchError> &failure() const { return m_failure; }

    // Old prices: no refresh succeeded for three intervals, or the server says
    // the status market's values are that old. The next success clears it.
    bool isStale() const { return m_stale; }
    // Since when the prices shown are old; null while they are not.
    QDateTime staleSince() const { return m_staleSince; }
    // The wall clock staleness is measured on; tests set their own.
    QDateTime now() const { return m_clock(); }
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    // Off for a command that only reads: no rule fires, nothing is written.
    void setAlertsEnabled(bool enabled) { m_alertsEnabled = enabled; }
    bool alertsEnabled() const { return m_alertsEnabled; }

Q_SIGNALS:
    // A new snapshot is in. The alert check of it runs later, once the event
    // loop is back, before anything queued by the receivers.
    void snapshotChanged();
    void fetchFailed(const FetchError &error);
    // The prices turned old or fresh again; while they stay old, after every
    // check (the age they are shown with grows).
    void staleChanged();

private:
    void tick();
    void take(const TickerSnapshot &snapshot);
    void fail(const FetchError &error);
    void checkStaleness();
    void queueAlertCheck(const MarketQuoteMap &records);

    SettingsStore &m_store;
    Fetcher m_fetcher;
    AlertCheck m_alertCheck;
    bool m_alertsEnabled = true;
    QTimer m_timer;
    TickerSnapshot m_snapshot;
    bool m_hasSnapshot = false;
    std::optional<FetchError> m_failure;
    std::function<QDateTime()> m_clock = &QDateTime::currentDateTimeUtc;
    // The last successful refresh (at first: the first fetch).
    QDateTime m_lastSuccess;
    bool m_stale = false;
    QDateTime m_staleSince;
    // Queued alert checks die with the feed, before the store they read.
    QObject m_checks;
};
