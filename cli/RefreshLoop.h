#pragma once

#include "market/TVXAPIClient.h"

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>

class SettingsStore;

// Drives the headless commands: one fetch, or one fetch per stored interval
// (the tray program's 5-second floor included). The price alerts are checked
// after every successful refresh, as the tray program does.
class RefreshLoop : public QObject
{
    Q_OBJECT

public:
    using SnapshotHandler = std::function<void(const TickerSnapshot &snapshot)>;
    using FailureHandler = std::function<void(const QString &description)>;

    // How long a one-shot command waits for its alert notifications to go out.
    static constexpr std::chrono::milliseconds kDeliveryWait{5000};

    RefreshLoop(TVXAPIClient &client, SettingsStore &store, QObject *parent = nullptr);

    // Fetches once and runs the event loop until the reply is handled and
    // the alert check has run. 0 on success, 1 on a failed fetch.
    int runOnce(const SnapshotHandler &onSnapshot);
    // Fetches now and then every interval until the event loop ends.
    // Failures are reported and the loop goes on.
    int runWatching(const SnapshotHandler &onSnapshot, const FailureHandler &onFailure);

private:
    void fetch();

    TVXAPIClient &m_client;
    SettingsStore &m_store;
    QTimer m_timer;
    SnapshotHandler m_onSnapshot;
    FailureHandler m_onFailure;
};
