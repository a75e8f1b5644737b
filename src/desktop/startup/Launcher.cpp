#include "startup/Launcher.h"

#include "TarvexConfig.h"
#include "notifications/DesktopNotifier.h"
#include "preferences/Relaunch.h"
#include "process/CrashReporter.h"
#include "process/InstanceBus.h"
#include "process/WakeWatcher.h"
#include "refresh/MarketFeed.h"
#include "settings/DefaultSettings.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsNotifier.h"
#include "settings/SettingsStore.h"
#include "settings/UserSettings.h"
#include "statusbar/MarketChoiceHint.h"
#include "statusbar/MissingTrayNotice.h"
#include "statusbar/StatusItem.h"
#include "statusbar/TrayPresenter.h"

#include <QCoreApplication>
#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcLaunch, "tarvex.launch")
} // namespace

Launcher::Launcher(SettingsStore &store, SettingsNotifier &notifier, MarketFeed &feed,
                   TrayPresenter &manager, DesktopNotifier &notifications, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_notifier(notifier)
    , m_feed(feed)
    , m_manager(manager)
    , m_notifications(notifications)
{}

Launcher::~Launcher() = default;

void Launcher::launch()
{
    CrashReporter::start(QStringLiteral(TARVEX_CRASH_REPORTER_KEY));
    DefaultSettings::registerDefaults(m_store);
    m_store.synchronize();
    // The tray program stores the interval it runs at; the command only reads.
    UserSettings settings(m_store);
    if (!settings.refreshInterval()) {
        settings.setRefreshInterval(
            DefaultSettings::defaultValue(SettingsKeys::UserInterval).toDouble());
    }
    m_manager.start();
    m_feed.start();

    m_wakeWatcher = std::make_unique<WakeWatcher>();
    connect(m_wakeWatcher.get(), &WakeWatcher::wokeUp, &m_feed, &MarketFeed::refresh);
    connect(&m_feed, &MarketFeed::fetchFailed, m_wakeWatcher.get(), &WakeWatcher::watchNetwork);
    connect(&m_notifier, &SettingsNotifier::intervalChanged, &m_feed,
            &MarketFeed::followStoredInterval);
    connect(&m_notifier, &SettingsNotifier::relaunchRequested, this,
            [] { relaunchApplication(QCoreApplication::instance(), {QStringLiteral("0")}, 1.0f); });
    // Desktop notifications are shown whatever window is in front; where
    // the desktop has no notification service, the tray's balloon stands in.
    if (StatusItem *statusItem = m_manager.statusItem()) {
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
        // No panel to sit in: say so once, and what would give one; the item
        // shows in a window of its own meanwhile, and moves if a panel comes.
        if (statusItem->startedWithoutPanel()) {
            const QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
            qCWarning(lcLaunch).noquote() << MissingTrayNotice::logText(desktop);
            m_notifications.deliver(QStringLiteral("Tarvex"), MissingTrayNotice::text(desktop));
        }
        // The first start ever, when no tray market can be chosen yet: the tray
        // shows only our icon, so say once where to choose one. The tool tip
        // keeps saying it until then.
        if (!m_store.fileExistedAtOpen()) {
            m_notifications.deliver(QStringLiteral("Tarvex"), MarketChoiceHint::text());
        }
    }
}
