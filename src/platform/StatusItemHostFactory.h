#pragma once

#include <memory>

class QObject;
class StatusItemHost;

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
    // Whether a panel may still turn up later (a real display, nothing forced).
    static bool panelMayAppear();
};
