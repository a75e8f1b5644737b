#include "tray/StatusItemHostFactory.h"

#include "tray/FloatingStatusWindowHost.h"
#include "tray/StatusNotifierItemHost.h"
#include "tray/TrayIconHost.h"

#include <QGuiApplication>
#include <QSystemTrayIcon>

namespace {
bool isHeadless()
{
    const QString platform = QGuiApplication::platformName();
    return platform == u"offscreen" || platform == u"minimal";
}
} // namespace

std::unique_ptr<StatusItemHost> StatusItemHostFactory::createPanelHost(QObject *parent)
{
    // Without a real display there is nothing to put an item into.
    if (isHeadless()) {
        return {};
    }
    const QString forced = qEnvironmentVariable("TARVEX_STATUS_ITEM");
    if (forced.isEmpty() || forced == u"sni") {
        if (auto host = createStatusNotifierItem(QDBusConnection::sessionBus(), parent)) {
            return host;
        }
    }
    if ((forced.isEmpty() || forced == u"tray") && QSystemTrayIcon::isSystemTrayAvailable()) {
        return std::make_unique<TrayIconHost>(parent);
    }
    return {};
}

std::unique_ptr<StatusItemHost>
StatusItemHostFactory::createStatusNotifierItem(const QDBusConnection &bus, QObject *parent)
{
    if (!StatusNotifierItemHost::watcherAvailable(bus)) {
        return {};
    }
    auto host = std::make_unique<StatusNotifierItemHost>(
        bus, !StatusNotifierItemHost::desktopShowsLabels(), parent);
    if (!host->publish()) {
        return {};
    }
    return host;
}

bool StatusItemHostFactory::panelMayAppear()
{
    const QString forced = qEnvironmentVariable("TARVEX_STATUS_ITEM");
    return !isHeadless() && forced != u"window";
}

std::unique_ptr<StatusItemHost> StatusItemHostFactory::create(QObject *parent)
{
    if (auto host = createPanelHost(parent)) {
        return host;
    }
    return std::make_unique<FloatingStatusWindowHost>(parent);
}

StatusItemPlacement StatusItemHostFactory::choose()
{
    if (auto panel = createPanelHost()) {
        return {std::move(panel)};
    }
    StatusItemPlacement::PanelHost later;
    if (panelMayAppear()) {
        later = [] { return createPanelHost(); };
    }
    StatusItemPlacement placement{std::make_unique<FloatingStatusWindowHost>(), std::move(later)};
    // A window by choice, or for want of a display, lacks nothing.
    placement.noPanel = panelMayAppear();
    return placement;
}

std::unique_ptr<StatusItemHost> StatusItemHostFactory::createExtraTrayIcon()
{
    if (isHeadless() || !QSystemTrayIcon::isSystemTrayAvailable()) {
        return {};
    }
    return std::make_unique<TrayIconHost>();
}
