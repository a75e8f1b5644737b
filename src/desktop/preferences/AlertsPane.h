#pragma once

#include "layout/AlertListLayout.h"
#include "preferences/PreferencesPane.h"

#include <QList>
#include <memory>

class AlertCheck;
class AlertRowEditor;
class SettingsNotifier;
class SettingsStore;
class OverlayScrollView;
class QCheckBox;
class QPushButton;
class AlertListView;

namespace Ui {
class AlertsPane;
}

// The alerts pane: one row editor per stored alert rule, stacked in fixed
// slots inside a scroll view with the overlay scroller. The pane never
// writes the rules itself; its rows do.
class AlertsPane : public PreferencesPane
{
    Q_OBJECT

public:
    // The rules of `store`; `alerts` says which of them fire.
    AlertsPane(SettingsStore &store, SettingsNotifier &notifier, AlertCheck &alerts,
               QWidget *parent = nullptr);
    ~AlertsPane() override;

    QString identifier() const override { return QStringLiteral("NotifyPreferences"); }
    QIcon toolbarItemImage() const override;
    QString toolbarItemLabel() const override { return tr("提醒"); }

    OverlayScrollView *scrollView() const;
    AlertListView *listView() const;
    QPushButton *addButton() const;
    // "提醒声音": whether alerts ask the notification server for a sound.
    QCheckBox *soundButton() const;
    // The row editors, top to bottom.
    const QList<AlertRowEditor *> &rows() const { return m_rows; }
    double originX() const { return m_layout.originX(); }
    double originY() const { return m_layout.originY(); }

public Q_SLOTS:
    // Appends a blank row; nothing is stored until the row saves.
    void addRow();
    // Stores the sound box's state at once.
    void changeSound();

protected:
    // Builds the list from the stored rules, once.
    void loadFromSettings() override;

private:
    void placeRow(AlertRowEditor *row);
    // Drops a row that removed its rule.
    void removeRow(AlertRowEditor *row);
    void growContainer();
    void setContainerHeight(double height);

    std::unique_ptr<Ui::AlertsPane> m_ui;
    SettingsStore &m_store;
    SettingsNotifier &m_notifier;
    AlertCheck &m_alerts;
    AlertListLayout m_layout;
    QList<AlertRowEditor *> m_rows;
};
