#pragma once

#include <QMenu>
#include <QObject>
#include <memory>

class NotificationCenter;
class QActionGroup;
class SettingsStore;
class TVXTrendViewController;

// The status item's menu: 设置 (the preferences), the status market to show,
// and 退出. Left clicks keep opening the popover; this is the right click's
// (or the panel's) way in. The market list follows the stored choice each
// time it opens.
class StatusMenu : public QObject
{
    Q_OBJECT

public:
    StatusMenu(SettingsStore &store, NotificationCenter &center, TVXTrendViewController *trendVC,
               QObject *parent = nullptr);
    ~StatusMenu() override;

    QMenu *menu() const { return m_menu.get(); }
    QMenu *marketMenu() const { return m_marketMenu; }

private:
    void checkStoredMarket();
    void chooseMarket(const QString &key);

    SettingsStore &m_store;
    NotificationCenter &m_center;
    std::unique_ptr<QMenu> m_menu;
    QMenu *m_marketMenu = nullptr;
    QActionGroup *m_markets = nullptr;
};
