#pragma once

#include "market/TVXAgent.h"

#include <QWidget>
#include <memory>

class MarketTableModel;
class NotificationCenter;
class PreferencesWindowController;
class SettingsStore;
class QLabel;
class QPushButton;
class QTableView;

namespace Ui {
class TVXTrendViewController;
}

// The popover's content: the market table, the update time and the
// commands. Reads the currency and the market selection when it is built;
// the selection stays for the run, the currency follows "switchCurrency".
class TVXTrendViewController : public QWidget
{
    Q_OBJECT

public:
    TVXTrendViewController(SettingsStore &store, NotificationCenter &center,
                           QWidget *parent = nullptr);
    ~TVXTrendViewController() override;

    // The current snapshot's records; empty before the first fetch.
    const TVXAgentMap &data() const;
    // Replaces the records and redraws.
    void setData(const TVXAgentMap &records);

    const TickerValue &updateTime() const { return m_updateTime; }
    void setUpdateTime(const TickerValue &updateTime);
    // Said after the update time while the prices are old; null: nothing.
    void setStaleText(const QString &text);

    MarketTableModel *model() const { return m_model; }
    // The controls below load the view when it is not loaded yet.
    QTableView *tableView() const;
    QLabel *updateTimeLabel() const;
    QPushButton *quitButton() const;
    QPushButton *settingButton() const;
    QPushButton *donationButton() const;
    // Made by the first setting(); kept for the run.
    PreferencesWindowController *preferenceWC() const { return m_preferenceWC.get(); }

public Q_SLOTS:
    void quit();
    void setting();
    void donation();
    void switchCurrency();
    // Re-reads the decimals and redraws the prices.
    void switchDecimals();

    bool isViewLoaded() const { return m_ui != nullptr; }
    void loadView();

    // The view loads at the first show.
    void setVisible(bool visible) override;

private:
    void fitColumns();
    Ui::TVXTrendViewController &ui() const;

    std::unique_ptr<Ui::TVXTrendViewController> m_ui;
    SettingsStore &m_store;
    NotificationCenter &m_center;
    MarketTableModel *m_model = nullptr;
    TickerValue m_updateTime;
    QString m_staleText;
    std::unique_ptr<PreferencesWindowController> m_preferenceWC;
};
