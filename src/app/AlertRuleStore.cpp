#include "app/AlertRuleStore.h"

#include "platform/SettingsStore.h"

// Placeholder until the alert rules land.
AlertRuleStore::AlertRuleStore(SettingsStore &store)
    : m_store(store)
{}

AlertRuleStore::AlertRuleStore()
    : m_store(SettingsStore::standard())
{}

QList<AlertRule> AlertRuleStore::rules() const
{
    return {};
}

void AlertRuleStore::save(const QString &, const QString &, const QString &, const QString &,
                          const QString &)
{}

void AlertRuleStore::remove(const QString &) {}

void AlertRuleStore::markFired(const QString &, NotificationCenter &) {}

QString AlertRuleStore::makeIdentifier()
{
    return makeIdentifier(QDateTime::currentDateTimeUtc(), 0);
}

QString AlertRuleStore::makeIdentifier(const QDateTime &, quint64)
{
    return {};
}
