#pragma once

#include <QObject>

class SettingsStore;
class UIManager;

// The launch sequence of the tray program.
class AppDelegate : public QObject
{
    Q_OBJECT

public:
    // On the standard store and the shared refresh controller.
    explicit AppDelegate(QObject *parent = nullptr);
    AppDelegate(SettingsStore &store, UIManager &manager, QObject *parent = nullptr);

    // Crash reporter, defaults, flush, refresh controller, notifications.
    // The popover reads the settings as it is built, so the defaults come
    // before the refresh controller starts.
    void applicationDidFinishLaunching();

    // Alerts are shown even while Tarvex is the active application.
    bool userNotificationCenterShouldPresentNotification() const { return true; }

private:
    SettingsStore &m_store;
    UIManager &m_manager;
};
