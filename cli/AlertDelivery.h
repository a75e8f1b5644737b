#pragma once

#include "alerts/AlertCheck.h"

class SessionBusNotifier;
class SettingsStore;

// How the headless commands show a fired alert: as a desktop notification on
// the session bus where there is one, else as a line on standard error.
class AlertDelivery
{
public:
    AlertDelivery() = delete;

    // Reads the sound from `store` as each alert goes out; both must outlive
    // the delivery.
    static AlertCheck::Deliver commandLine(SettingsStore &store, SessionBusNotifier &notifier);
};
