#pragma once

#include "tray/StatusItemHost.h"

#include <memory>

class QDBusConnection;
class QObject;

// Picks, once at start, how this desktop shows a status item: our own
// StatusNotifierItem when a watcher is on the session bus, else the XEmbed
// tray, else a small window of our own.
class StatusItemHostFactory
{
public:
    StatusItemHostFactory() = delete;

    // TARVEX_STATUS_ITEM=sni|tray|window forces one (when it can work).
    static std::unique_ptr<StatusItemHost> create(QObject *parent = nullptr);
    // A host in the desktop's own panel (status notifier or tray), or null
    // when the desktop has none yet.
    static std::unique_ptr<StatusItemHost> createPanelHost(QObject *parent = nullptr);
    // Our StatusNotifierItem on `bus`, published, where a watcher is there to
    // take it; else null.
    static std::unique_ptr<StatusItemHost> createStatusNotifierItem(const QDBusConnection &bus,
                                                                    QObject *parent = nullptr);
    // Whether a panel may still turn up later (a real display, nothing forced).
    static bool panelMayAppear();
    // The host of the program's status item: in the panel if there is one, else
    // a window of our own that asks for the panel later where one may turn up
    // (and says that the desktop has none for it).
    static StatusItemPlacement choose();
    // One more icon in the XEmbed tray, for a market shown beside the status
    // market where the tray has square slots only; null where there is none.
    static std::unique_ptr<StatusItemHost> createExtraTrayIcon();
};
