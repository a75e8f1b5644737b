#pragma once

#include "market/DisplayCurrency.h"
#include "market/MarketQuote.h"
#include "presentation/StatusBarLabel.h"
#include "tray/StatusItemHost.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class MarketFeed;
class MarketTableModel;
class PreferencesWindowController;
class SettingsNotifier;
class SettingsStore;
class StatusItemPopup;
class StatusMenu;
class TVXTrendViewController;

// Shows the market feed in the tray: the status item with its text and
// colour, the popover's table, old prices marked as old, and the
// preferences window when asked for. It decides nothing about the data.
class UIManager : public QObject
{
    Q_OBJECT

public:
    // Picks the status item's host; called once, by start().
    using HostChooser = std::function<StatusItemPlacement()>;
    // Makes one more square icon for a market beside the status market; may
    // give null (no tray to put it in).
    using ExtraHostMaker = std::function<std::unique_ptr<StatusItemHost>()>;

    UIManager(MarketFeed &feed, SettingsNotifier &notifier, HostChooser chooseHost,
              ExtraHostMaker makeExtraHost = {}, QObject *parent = nullptr);
    ~UIManager() override;

    // Once, at launch: the popover, the status item and its menu.
    void start();
    void refreshStatusItemText();
    // Shows the preferences window, made the first time.
    void showPreferences();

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
    TVXTrendViewController *trendVC() const { return m_trendVC.get(); }
    // Null until first shown.
    PreferencesWindowController *preferences() const { return m_preferences.get(); }

private:
    void showSnapshot();
    void showStaleness();
    void switchCurrency();
    void switchDecimals();
    void refreshExtraHosts(const QList<StatusBarLabel::Part> &parts);

    MarketFeed &m_feed;
    SettingsStore &m_store;
    SettingsNotifier &m_notifier;
    HostChooser m_chooseHost;
    ExtraHostMaker m_makeExtraHost;
    // The extra markets' own icons, where the host has square slots.
    std::vector<std::unique_ptr<StatusItemHost>> m_extraHosts;
    std::unique_ptr<MarketTableModel> m_model;
    std::unique_ptr<TVXTrendViewController> m_trendVC;
    std::unique_ptr<StatusMenu> m_statusMenu;
    // Holds the popover window, which shows m_trendVC: goes before it.
    std::unique_ptr<StatusItemPopup> m_statusItemPopup;
    std::unique_ptr<PreferencesWindowController> m_preferences;
};
