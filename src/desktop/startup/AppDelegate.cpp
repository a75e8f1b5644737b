#include "startup/AppDelegate.h"

#include "TarvexConfig.h"
#include "market/TVXAPIClient.h"
#include "notifications/UserNotificationCenter.h"
#include "process/CrashReporter.h"
#include "process/InstanceBus.h"
#include "process/WakeWatcher.h"
#include "settings/DefaultSettings.h"
#include "settings/SettingsStore.h"
#include "statusbar/MarketChoiceHint.h"
#include "statusbar/StatusItemPopup.h"
#include "statusbar/UIManager.h"

#include <QWidget>

AppDelegate::AppDelegate(QObject *parent)
    : AppDelegate(SettingsStore::standard(), UIManager::sharedManager(),
                  UserNotificationCenter::shared(), parent)
{}

AppDelegate::AppDelegate(SettingsStore &store, UIManager &manager,
                         UserNotificationCenter &notifications, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_manager(manager)
    , m_notifications(notifications)
{}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching()
{
    CrashReporter::start(QStringLiteral(TARVEX_CRASH_REPORTER_KEY));
    DefaultSettings::registerDefaults(m_store);
    m_store.synchronize();
    m_manager.start();
    m_wakeWatcher = std::make_unique<WakeWatcher>();
    connect(m_wakeWatcher.get(), &WakeWatcher::wokeUp, &m_manager, &UIManager::refreshMarketData);
    connect(&TVXAPIClient::sharedClient(), &TVXAPIClient::fetchFailed, m_wakeWatcher.get(),
            &WakeWatcher::watchNetwork);
    // Desktop notifications are shown whatever window is in front; where
    // the desktop has no notification service, the tray's balloon stands in.
    if (StatusItemPopup *statusItem = m_manager.statusItemPopup()) {
        m_notifications.setBalloonCallback([statusItem](const QString &title, const QString &body) {
            return statusItem->showMessage(title, body);
        });
        m_instanceBus = std::make_unique<InstanceBus>(QDBusConnection::sessionBus());
        connect(m_instanceBus.get(), &InstanceBus::showPopoverRequested, statusItem, [statusItem] {
            if (!statusItem->isActive()) {
                statusItem->showPopover();
            }
        });
        m_instanceBus->publish();
        // The first start ever, when no tray market can be chosen yet: the tray
        // shows only our icon, so say once where to choose one. The tool tip
        // keeps saying it until then.
        if (!m_store.fileExistedAtOpen()) {
            m_notifications.deliver(QStringLiteral("Tarvex"), MarketChoiceHint::text());
        }
    }
}
