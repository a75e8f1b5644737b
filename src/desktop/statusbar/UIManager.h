#pragma once

#include "market/DisplayCurrency.h"
#include "market/TVXAgent.h"
#include "presentation/StatusBarLabel.h"
#include "tray/StatusItemHost.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class MarketFeed;
class StatusItemPopup;
class StatusMenu;
class TVXTrendViewController;

// Shows the market feed in the tray: builds the status item and the
// popover, hands every snapshot to the popover, recomputes the status text
// and marks old prices.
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

    UIManager(MarketFeed &feed, HostChooser chooseHost, ExtraHostMaker makeExtraHost = {},
              QObject *parent = nullptr);
    ~UIManager() override;

    MarketFeed &feed() const { return m_feed; }

    // Once, at launch: the popover, the status item, then the feed's first
    // fetch and its timer.
    void start();
    void refreshStatusItemText();

    // Null when no status-bar agent is chosen.
    QString statusItemAgentName() const;
    // Empty when the stored currency is none we know.
    std::optional<DisplayCurrency> statusCurrency() const;
    // Null when the snapshot has no record for the status-bar agent.
    const TVXAgent *statusItemAgent() const;
    QString statusItemAgentPrice() const;
    QColor statusItemColor() const;

    StatusItemPopup *statusItemPopup() const { return m_statusItemPopup.get(); }
    StatusMenu *statusMenu() const { return m_statusMenu.get(); }
    TVXTrendViewController *trendVC() const;

private:
    void showSnapshot();
    void showStaleness();
    void refreshExtraHosts(const QList<StatusBarLabel::Part> &parts);

    MarketFeed &m_feed;
    HostChooser m_chooseHost;
    ExtraHostMaker m_makeExtraHost;
    // The extra markets' own icons, where the host has square slots.
    std::vector<std::unique_ptr<StatusItemHost>> m_extraHosts;
    QPointer<TVXTrendViewController> m_trendVC;
    std::unique_ptr<StatusItemPopup> m_statusItemPopup;
    std::unique_ptr<StatusMenu> m_statusMenu;
};
