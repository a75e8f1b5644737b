#pragma once

#include "market/DisplayCurrency.h"
#include "market/MarketQuote.h"
#include "presentation/StatusBarLabel.h"
#include "tray/StatusItemHost.h"

#include <QColor>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class HistoryFeed;
class MarketFeed;
class MarketTableModel;
class PreferencesWindow;
class SettingsNotifier;
class SettingsStore;
class StatusItem;
class StatusMenu;
class PopoverContent;
class PriceChartWindow;

// Shows the market feed in the tray: the status item with its text and
// colour, the popover's table, old prices marked as old, and the
// preferences window when asked for. It decides nothing about the data.
class TrayPresenter : public QObject
{
    Q_OBJECT

public:
    // Picks the status item's host; called once, by start().
    using HostChooser = std::function<StatusItemPlacement()>;
    // Makes one more square icon for a market beside the status market; may
    // give null (no tray to put it in).
    using ExtraHostMaker = std::function<std::unique_ptr<StatusItemHost>()>;

    TrayPresenter(MarketFeed &feed, SettingsNotifier &notifier, HostChooser chooseHost,
                  ExtraHostMaker makeExtraHost = {}, QObject *parent = nullptr);
    ~TrayPresenter() override;

    // The history behind the 走势 column and the charts; none (the default)
    // keeps the column empty and opens no chart. Before or after start().
    void setHistoryFeed(HistoryFeed *history);
    HistoryFeed *historyFeed() const { return m_history; }

    // Once, at launch: the popover, the status item and its menu.
    void start();
    void refreshStatusItemText();
    // Shows the preferences window, made the first time.
    void showPreferences();

    // The ticker server's address, which the popover names when it cannot
    // be reached.
    void setServerAddress(const QUrl &baseUrl);
    // How to start the server, shown under that reason; empty: nothing.
    void setStartHint(const QString &hint);

    // Null when no status-bar market is chosen.
    QString statusMarketKey() const;
    // Empty when the stored currency is none we know.
    std::optional<DisplayCurrency> statusCurrency() const;
    // Null when the snapshot has no record for the status-bar market.
    const MarketQuote *statusMarket() const;
    QString statusMarketPrice() const;
    QColor statusColor() const;

    StatusItem *statusItem() const { return m_statusItem.get(); }
    StatusMenu *statusMenu() const { return m_statusMenu.get(); }
    PopoverContent *popoverContent() const { return m_popoverContent.get(); }
    // Null until first shown.
    PreferencesWindow *preferences() const { return m_preferences.get(); }
    // The chart of a market, made or brought forward; null without history.
    PriceChartWindow *showChart(const QString &marketKey);
    // The chart open for a market; null for none.
    PriceChartWindow *chart(const QString &marketKey) const;

private:
    void showSnapshot();
    void showStaleness();
    // The lines under the popover's table: why it shows no numbers, the rate.
    void showFooter();
    void switchCurrency();
    void switchDecimals();
    void refreshExtraHosts(const QList<StatusBarLabel::Part> &parts,
                           const QString &guide = QString());
    // The square icons in the tray in the setting's order, once they are placed.
    void arrangeTrayIcons();
    void showMarketChoiceHint(const QString &marketKey);
    void switchTrend();
    void showHistory();
    // The day is fetched only while the column is on screen.
    void updateHistoryWanted();

    MarketFeed &m_feed;
    SettingsStore &m_store;
    SettingsNotifier &m_notifier;
    HostChooser m_chooseHost;
    QString m_serverAddress;
    QString m_startHint;
    ExtraHostMaker m_makeExtraHost;
    // The extra markets' own icons, where the host has square slots.
    std::vector<std::unique_ptr<StatusItemHost>> m_extraHosts;
    // The square icons as the tray was handed them, oldest first; whether
    // they have been put in order (or need not be).
    QList<const StatusItemHost *> m_docked;
    bool m_orderSettled = true;
    int m_arrangeTries = 0;
    static constexpr int kArrangeTries = 10;
    static constexpr int kArrangeDelayMilliseconds = 1500;
    std::unique_ptr<MarketTableModel> m_model;
    std::unique_ptr<PopoverContent> m_popoverContent;
    std::unique_ptr<StatusMenu> m_statusMenu;
    // Holds the popover window, which shows m_popoverContent: goes before it.
    std::unique_ptr<StatusItem> m_statusItem;
    std::unique_ptr<PreferencesWindow> m_preferences;
    HistoryFeed *m_history = nullptr;
    bool m_popoverShown = false;
    // Each deletes itself when closed.
    QMap<QString, QPointer<PriceChartWindow>> m_charts;
};
