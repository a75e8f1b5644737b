#pragma once

#include <QObject>
#include <memory>

class InstanceBus;
class MarketFeed;
class SettingsNotifier;
class SettingsStore;
class TrayPresenter;
class DesktopNotifier;
class WakeWatcher;

// The launch sequence of the tray program, over the objects main() built.
class Launcher : public QObject
{
    Q_OBJECT

public:
    Launcher(SettingsStore &store, SettingsNotifier &notifier, MarketFeed &feed,
             TrayPresenter &manager, DesktopNotifier &notifications, QObject *parent = nullptr);
    ~Launcher() override;

    // Crash reporter, defaults, flush, the tray and the popover, the first
    // fetch and the timer, then what wakes the feed or changes its interval,
    // the relaunch, the notifications' fallback and the instance's name on
    // the session bus; where the desktop has no tray, a word on that; on the
    // first start ever, a word on choosing the tray market.
    // The popover reads the settings as it is built, so the defaults come
    // before it.
    void launch();

private:
    SettingsStore &m_store;
    SettingsNotifier &m_notifier;
    MarketFeed &m_feed;
    TrayPresenter &m_manager;
    DesktopNotifier &m_notifications;
    // Lets a second start open our popover.
    std::unique_ptr<InstanceBus> m_instanceBus;
    // Refreshes at once after a suspend or when the network returns.
    std::unique_ptr<WakeWatcher> m_wakeWatcher;
};
