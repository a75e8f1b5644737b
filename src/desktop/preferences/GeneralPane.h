#pragma once

#include "preferences/PreferencesPane.h"

#include <QList>
#include <QStringList>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class SettingsNotifier;
class SettingsStore;

namespace Ui {
class GeneralPane;
}

// The General pane: display currency, the markets of the popover's table,
// the status-bar market, and the relaunch that a new market selection needs.
class GeneralPane : public PreferencesPane
{
    Q_OBJECT

public:
    // Writes to `store`; says what changed on `notifier`.
    GeneralPane(SettingsStore &store, SettingsNotifier &notifier, QWidget *parent = nullptr);
    ~GeneralPane() override;

    QString identifier() const override { return QStringLiteral("GeneralPreferences"); }
    QIcon toolbarItemImage() const override;
    QString toolbarItemLabel() const override { return tr("通用"); }

    // Control actions; each reads the control's current state.
    void switchCurrency();
    // "小数位": stores the choice; the table and the status text redraw.
    void switchDecimals();
    void changeState(QCheckBox *sender);
    void changeStatusMarket();
    // Stores the markets chosen beside the status market, in order.
    void changeExtraStatusMarkets();
    // The boxes of the markets shown beside the status market.
    const QList<QComboBox *> &extraStatusMarketBoxes() const { return m_extraMarketBoxes; }
    void intervalEdited();
    // Asks for the relaunch that a new market selection needs.
    void relaunch();
    void changeStartAtLogin();
    // "走势": stores the box's state; the popover's column comes or goes at once.
    void changeTrendColumn();
    QCheckBox *trendButton() const;

    // Sets the exchange check box titled `title` (of either section); any
    // other title changes nothing.
    void checkBoxTitled(const QString &title, int state);
    void checkCoinBoxes();

protected:
    void loadFromSettings() override;
    void changeEvent(QEvent *event) override;

private:
    void addAddedMarkets();
    void alignExchangeColumns();
    void storeMarkets();
    void applyMaster(bool litecoin, bool on);

    std::unique_ptr<Ui::GeneralPane> ui;
    SettingsStore &m_store;
    SettingsNotifier &m_notifier;
    QList<QCheckBox *> m_exchangeButtons;
    QList<QComboBox *> m_extraMarketBoxes;
    // Absent is not the same as empty: an absent list is left out when stored.
    std::optional<QStringList> m_btcMarkets;
    std::optional<QStringList> m_ltcMarkets;
};
