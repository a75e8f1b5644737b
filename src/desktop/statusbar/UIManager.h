#pragma once

#include "market/DisplayCurrency.h"
#include "market/TVXAgent.h"
#include "presentation/StatusBarLabel.h"
#include "tray/StatusItemHost.h"

#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTimer;
class StatusItemPopup;
class StatusMenu;
class TickerRefresh;
class TVXTrendViewController;

// The refresh controller: builds the status item and the popover, fetches
// at once and then on a timer, hands every snapshot to the popover and
// recomputes the status text.
class UIManager : public QObject
{
    Q_OBJECT

public:
    // Picks the status item's host; called once, by start().
    using HostChooser = std::function<StatusItemPlacement()>;
    // Makes one more square icon for a market beside the status market; may
    // give null (no tray to put it in).
    using ExtraHostMaker = std::function<std::unique_ptr<StatusItemHost>()>;

    // Created on first use; lives until the process ends. Fetches through the
    // shared client, delivers alerts as desktop notifications and puts the
    // status item where this desktop has room for it.
    static UIManager &sharedManager();

    UIManager(TickerRefresh &refresh, HostChooser chooseHost, ExtraHostMaker makeExtraHost = {},
              QObject *parent = nullptr);
    ~UIManager() override;

    // Once, at launch: the popover, the status item, one fetch, the timer.
    void start();
    void refreshMarketData();
    void refreshStatusItemText();
    // Replaces the timer by one with the stored interval; no fetch now.
    void setTimerInterval();

    // Null when no status-bar agent is chosen.
    QString statusItemAgentName() const;
    // Empty when the stored currency is none we know.
    std::optional<DisplayCurrency> statusCurrency() const;
    // Null when the snapshot has no record for the status-bar agent.
    const TVXAgent *statusItemAgent() const;
    QString statusItemAgentPrice() const;
    QColor statusItemColor() const;

    // When no refresh has succeeded for three intervals the status item and
    // the popover say the prices are old; the next success clears it.
    bool isStale() const { return m_stale; }
    // For tests: the wall clock staleness is measured on.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    QTimer *refreshTimer() const { return m_refreshTimer; }
    StatusItemPopup *statusItemPopup() const { return m_statusItemPopup.get(); }
    StatusMenu *statusMenu() const { return m_statusMenu.get(); }
    TVXTrendViewController *trendVC() const;

private:
    void scheduleTimer(std::chrono::milliseconds interval);
    void updateStaleness();
    void refreshExtraHosts(const QList<StatusBarLabel::Part> &parts);
    void showMarketChoiceHint(const QString &agentKey);

    TickerRefresh &m_refresh;
    HostChooser m_chooseHost;
    ExtraHostMaker m_makeExtraHost;
    // The extra markets' own icons, where the host has square slots.
    std::vector<std::unique_ptr<StatusItemHost>> m_extraHosts;
    std::function<QDateTime()> m_clock = &QDateTime::currentDateTimeUtc;
    // The last successful refresh (at first: the start).
    QDateTime m_lastSuccess;
    bool m_stale = false;
    QTimer *m_refreshTimer = nullptr;
    QPointer<TVXTrendViewController> m_trendVC;
    std::unique_ptr<StatusItemPopup> m_statusItemPopup;
    std::unique_ptr<StatusMenu> m_statusMenu;
};
