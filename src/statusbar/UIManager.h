#pragma once

#include "market/TVXAPIClient.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <chrono>
#include <functional>
#include <memory>

class NotificationCenter;
class QTimer;
class SettingsStore;
class StatusItemPopup;
class TVXTrendViewController;

// The refresh controller: builds the status item and the popover, fetches
// at once and then on a timer, hands every snapshot to the popover and
// recomputes the status text.
class UIManager : public QObject
{
    Q_OBJECT

public:
    // Starts one fetch; the callback runs only on success.
    using Fetcher = std::function<void(TVXAPIClient::SuccessCallback)>;

    // Created on first use; lives until the process ends.
    static UIManager &sharedManager();

    UIManager(SettingsStore &store, NotificationCenter &center, Fetcher fetcher,
              QObject *parent = nullptr);
    ~UIManager() override;

    // Once, at launch: the popover, the status item, one fetch, the timer.
    void start();
    void refreshMarketData();
    void refreshStatusItemText();
    // Replaces the timer by one with the stored interval; no fetch now.
    void setTimerInterval();

    QVariant statusItemAgentName() const;
    QVariant statusCurrency() const;
    // Null when the snapshot has no record for the status-bar agent.
    const TVXAgent *statusItemAgent() const;
    QString statusItemAgentPrice() const;
    QColor statusItemColor() const;

    QTimer *refreshTimer() const { return m_refreshTimer; }
    StatusItemPopup *statusItemPopup() const { return m_statusItemPopup.get(); }
    TVXTrendViewController *trendVC() const;

private:
    void scheduleTimer(std::chrono::milliseconds interval);

    SettingsStore &m_store;
    NotificationCenter &m_center;
    Fetcher m_fetcher;
    QTimer *m_refreshTimer = nullptr;
    QPointer<TVXTrendViewController> m_trendVC;
    std::unique_ptr<StatusItemPopup> m_statusItemPopup;
};
