#pragma once

#include "SessionBusNotifier.h"
#include "alerts/AlertCheck.h"
#include "settings/SettingsStore.h"

#include <QString>
#include <optional>

// What main() builds for the commands and hands to the one that runs: the
// user's settings, and how a fired alert is shown. The settings file is
// opened by the first command that reads it, so `snapshot` never touches it.
class CommandContext
{
public:
    // The settings at `settingsPath`.
    explicit CommandContext(const QString &settingsPath);
    CommandContext(const CommandContext &) = delete;
    CommandContext &operator=(const CommandContext &) = delete;

    SettingsStore &settings();
    // A desktop notification on the session bus where there is one, else a
    // line on standard error; the sound as stored when it goes out.
    AlertCheck::Deliver alertDelivery();

private:
    QString m_settingsPath;
    std::optional<SettingsStore> m_settings;
    SessionBusNotifier m_notifier;
};
