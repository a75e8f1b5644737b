#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

class SettingsStore;

// Every setting with its default, in one table for the tray program and the
// headless command. The registered ones are registered at every launch and
// never written to disk; the refresh interval's is written at the first start.
class DefaultSettings
{
public:
    DefaultSettings() = delete;

    enum class Kind
    {
        Registered,     // a read gives it while nothing is stored
        WrittenAtStart, // stored by the tray program when nothing is
        None            // absent until the user chooses
    };
    struct Entry
    {
        QString key;
        QVariant value;
        Kind kind;
    };
    // Seconds between refreshes until the user sets an interval.
    static constexpr double kRefreshIntervalSeconds = 20.0;

    // In the order the defaults are registered.
    static const QList<Entry> &entries();
    // The default of `key`; invalid for a setting without one.
    static QVariant defaultValue(const QString &key);

    // {"btc": [8 keys], "ltc": [4 keys]}
    static QVariantMap defaultAgents();
    static QString defaultCurrency();

    // Two registrations, markets first, then the currency.
    static void registerDefaults(SettingsStore &store);
};
