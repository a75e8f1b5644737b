#pragma once

#include <QObject>
#include <memory>

class InstanceBus;
class WakeWatcher;
class SettingsStore;
class UIManager;
class UserNotificationCenter;

// The launch sequence of the tray program.
class AppDelegate : public QObject
{
    Q_OBJECT

public:
    // On the standard store, the shared refresh controller and the session
    // bus's notifications.
    explicit AppDelegate(QObject *parent = nullptr);
    AppDelegate(SettingsStore &store, UIManager &manager, UserNotificationCenter &notifications,
                QObject *parent = nullptr);
    ~AppDelegate() override;

    // Crash reporter, defaults, flush, refresh controller, notifications, the
    // instance's name on the session bus; on the first start ever, a word on
    // choosing the tray market.
    // The popover reads the settings as it is built, so the defaults come
    // before the refresh controller starts.
    void applicationDidFinishLaunching();

    // Alerts are shown even while Tarvex is the active application.
    bool userNotificationCenterShouldPresentNotification() const { return true; }

private:
    SettingsStore &m_store;
    UIManager &m_manager;
    UserNotificationCenter &m_notifications;
    // Lets a second start open our popover.
    std::unique_ptr<InstanceBus> m_instanceBus;
    // Refreshes at once after a suspend or when the network returns.
    std::unique_ptr<WakeWatcher> m_wakeWatcher;
};
