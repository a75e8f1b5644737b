#pragma once

#include "preferences/PreferencesPane.h"

#include <QList>
#include <QStringList>
#include <memory>
#include <optional>

class NotificationCenter;
class QCheckBox;
class QComboBox;
class SettingsStore;

namespace Ui {
class GeneralSettingViewController;
}

// The General pane: display currency, the markets of the popover's table,
// the status-bar market, and the relaunch that a new market selection needs.
class GeneralSettingViewController : public PreferencesPane
{
    Q_OBJECT

public:
    // On the standard store and the default centre.
    explicit GeneralSettingViewController(QWidget *parent = nullptr);
    GeneralSettingViewController(SettingsStore &store, NotificationCenter &center,
                                 QWidget *parent = nullptr);
    ~GeneralSettingViewController() override;

    QString identifier() const override { return QStringLiteral("GeneralPreferences"); }
    QIcon toolbarItemImage() const override;
    QString toolbarItemLabel() const override { return tr("通用"); }

    // Control actions; each reads the control's current state.
    void switchCurrency();
    // "小数位": stores the choice; the table and the status text redraw.
    void switchDecimals();
    void changeState(QCheckBox *sender);
    void changeStatusItemAgent();
    // Stores the markets chosen beside the status market, in order.
    void changeExtraStatusItemAgents();
    // The boxes of the markets shown beside the status market.
    const QList<QComboBox *> &extraStatusBarAgents() const { return m_extraAgents; }
    void controlTextDidChange();
    void relaunchBtn();
    void changeStartAtLogin();

    // Sets the exchange check box titled `title` (of either section); any
    // other title changes nothing.
    void changeBtnStateWithTitle(const QString &title, int state);
    void determineCurencyButtonsChecked();
    void relaunchApp();

protected:
    void awakeFromNib() override;
    void changeEvent(QEvent *event) override;

private:
    void addAddedMarkets();
    void alignExchangeColumns();
    void storeAgents();
    void applyMaster(bool litecoin, bool on);

    std::unique_ptr<Ui::GeneralSettingViewController> ui;
    SettingsStore &m_store;
    NotificationCenter &m_center;
    QList<QCheckBox *> m_exchangeButtons;
    QList<QComboBox *> m_extraAgents;
    // Absent is not the same as empty: an absent list is left out when stored.
    std::optional<QStringList> m_defaultBtcAgents;
    std::optional<QStringList> m_defaultLtcAgents;
};
