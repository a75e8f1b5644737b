#include "startup/AppDelegate.h"

#include "TarvexConfig.h"
#include "notifications/UserNotificationCenter.h"
#include "process/CrashReporter.h"
#include "process/InstanceBus.h"
#include "process/WakeWatcher.h"
#include "refresh/MarketFeed.h"
#include "settings/DefaultSettings.h"
#include "settings/SettingsStore.h"
#include "statusbar/StatusItemPopup.h"
#include "statusbar/UIManager.h"

#include <QWidget>

AppDelegate::AppDelegate(QObject *parent)
    : AppDelegate(SettingsStore::standard(), UIManager::sharedManager(), parent)
{}

AppDelegate::AppDelegate(SettingsStore &store, UIManager &manager, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_manager(manager)
{}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching()
{
    CrashReporter::start(QStringLiteral(TARVEX_CRASH_REPORTER_KEY));
    DefaultSettings::registerDefaults(m_store);
    m_store.synchronize();
    m_manager.start();
    m_wakeWatcher = std::make_unique<WakeWatcher>();
    MarketFeed &feed = m_manager.feed();
    connect(m_wakeWatcher.get(), &WakeWatcher::wokeUp, &feed, &MarketFeed::refresh);
    connect(&feed, &MarketFeed::fetchFailed, m_wakeWatcher.get(), &WakeWatcher::watchNetwork);
    // Desktop notifications are shown whatever window is in front; where
    // the desktop has no notification service, the tray's balloon stands in.
    if (StatusItemPopup *statusItem = m_manager.statusItemPopup()) {
        UserNotificationCenter::shared().setBalloonCallback(
            [statusItem](const QString &title, const QString &body) {
                return statusItem->showMessage(title, body);
            });
        m_instanceBus = std::make_unique<InstanceBus>(QDBusConnection::sessionBus());
        connect(m_instanceBus.get(), &InstanceBus::showPopoverRequested, statusItem, [statusItem] {
            if (!statusItem->isActive()) {
                statusItem->showPopover();
            }
        });
        m_instanceBus->publish();
    }
}
