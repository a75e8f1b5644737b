#pragma once

#include <QMenu>
#include <QObject>
#include <memory>

class QActionGroup;
class SettingsNotifier;
class SettingsStore;

// The status item's menu: 显示行情 (the popover's price table), 设置 (the
// preferences), the status market to show, and 退出. Left clicks keep opening
// the popover; this is the right click's (or the panel's) way in, and the
// only one on panels that give a single click to the menu. The market list
// follows the stored choice each time it opens.
class StatusMenu : public QObject
{
    Q_OBJECT

public:
    StatusMenu(SettingsStore &store, SettingsNotifier &notifier, QObject *parent = nullptr);
    ~StatusMenu() override;

    QMenu *menu() const { return m_menu.get(); }
    QMenu *marketMenu() const { return m_marketMenu; }

Q_SIGNALS:
    // 显示行情 was chosen.
    void tableRequested();
    // 设置 was chosen.
    void preferencesRequested();

private:
    void checkStoredMarket();
    void chooseMarket(const QString &key);

    SettingsStore &m_store;
    SettingsNotifier &m_notifier;
    std::unique_ptr<QMenu> m_menu;
    QMenu *m_marketMenu = nullptr;
    QActionGroup *m_markets = nullptr;
};
