/*
 * Tries the kinds of status item host in order of preference and returns the first that can work,
 * ending with the floating window, which has no condition.
 */
#include "platform/StatusItemHostFactory.h"

#include "platform/FloatingStatusWindowHost.h"
#include "platform/StatusNotifierItemHost.h"
#include "platform/TrayIconHost.h"

#include <QGuiApplication>
#include <QSystemTrayIcon>

std::unique_ptr<StatusItemHost> StatusItemHostFactory::create(QObject *parent)
{
    const QString forced = qEnvironmentVariable("TARVEX_STATUS_ITEM");
    const QString platform = QGuiApplication::platformName();
    // Without a real display there is nothing to put an item into.
    const bool headless = platform == u"offscreen" || platform == u"minimal";

    // Forcing a kind rules out the other panel kind, not the window: with "sni" and no watcher,
    // the tray is skipped and the window is returned. A value such as "window" skips both
    // branches.
    if (!headless && (forced.isEmpty() || forced == u"sni")) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (StatusNotifierItemHost::watcherAvailable(bus)) {
            auto host = std::make_unique<StatusNotifierItemHost>(
                bus, !StatusNotifierItemHost::desktopShowsLabels(), parent);
            if (host->publish())
                return host;
        }
    }
    if (!headless && (forced.isEmpty() || forced == u"tray") &&
        QSystemTrayIcon::isSystemTrayAvailable())
        return std::make_unique<TrayIconHost>(parent);
    return std::make_unique<FloatingStatusWindowHost>(parent);
}
