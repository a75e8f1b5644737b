#pragma once

#include <QString>
#include <QVariantMap>

class SettingsStore;

// The registered defaults, in one place for the tray program and the
// headless command. Registered at every launch, never written to disk.
class DefaultSettings
{
public:
    DefaultSettings() = delete;

    // {"btc": [8 keys], "ltc": [4 keys]}
    static QVariantMap defaultAgents();
    static QString defaultCurrency();

    // Two registrations, agents first, then the currency.
    static void registerDefaults(SettingsStore &store);
};
