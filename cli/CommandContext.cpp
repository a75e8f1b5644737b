#include "CommandContext.h"

#include "AlertDelivery.h"

CommandContext::CommandContext(const QString &settingsPath)
    : m_settingsPath(settingsPath)
{}

SettingsStore &CommandContext::settings()
{
    if (!m_settings) {
        m_settings.emplace(m_settingsPath);
    }
    return *m_settings;
}

AlertCheck::Deliver CommandContext::alertDelivery()
{
    return AlertDelivery::commandLine(settings(), m_notifier);
}
