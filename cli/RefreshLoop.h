#pragma once

#include "market/TVXAPIClient.h"
#include "refresh/TickerRefresh.h"

#include <QObject>
#include <QTimer>
#include <functional>

class NotificationCenter;
class SettingsStore;

// Drives the headless commands over the shared refresh: one fetch, or one
// fetch per stored interval (the tray program's 5-second floor included).
// With alerts on (refresh().setAlertsEnabled), the price alerts are checked
// after every successful refresh, as the tray program does, and delivered
// through `deliver`.
class RefreshLoop : public QObject
{
    Q_OBJECT

public:
    using SnapshotHandler = std::function<void(const TickerSnapshot &snapshot)>;
    using FailureHandler = std::function<void(const QString &description)>;

    RefreshLoop(TVXAPIClient &client, SettingsStore &store, NotificationCenter &center,
                AlertCheck::Deliver deliver, QObject *parent = nullptr);

    TickerRefresh &refresh() { return m_refresh; }

    // Fetches once and runs the event loop until the reply is handled and
    // the alert check has run. 0 on success, 1 on a failed fetch.
    int runOnce(const SnapshotHandler &onSnapshot, const FailureHandler &onFailure = {});
    // Fetches now and then every interval until the event loop ends.
    // Failures are reported and the loop goes on.
    int runWatching(const SnapshotHandler &onSnapshot, const FailureHandler &onFailure);

private:
    void fetch();

    TVXAPIClient &m_client;
    TickerRefresh m_refresh;
    QTimer m_timer;
    SnapshotHandler m_onSnapshot;
    FailureHandler m_onFailure;
};
