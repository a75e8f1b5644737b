#pragma once

#include "alerts/AlertRule.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

class SettingsStore;
class NotificationCenter;

// The alert-rule operations on the settings store: one dictionary under
// "KTVXNotifierKey", identifier -> record. Each operation is a whole
// read-modify-write of that dictionary. A stored value that is not a
// dictionary counts as no rules.
class AlertRuleStore
{
public:
    explicit AlertRuleStore(SettingsStore &store);
    // On the standard store.
    AlertRuleStore();

    // In the order the stored dictionary yields its identifiers. Missing
    // entries read as null texts and "invalid" false.
    QList<AlertRule> rules() const;
    // Stores the rule armed ("invalid" false), replacing any record under the
    // identifier, and flushes.
    void save(const QString &identifier, const QString &agent, const QString &condition,
              const QString &currency, const QString &price);
    // Deletes and flushes; writes nothing when no rule set is stored.
    void remove(const QString &identifier);
    // Sets "invalid" on the stored record as it stands now, without flushing,
    // then posts the fired notification with the identifier. Does neither
    // when no record is stored under the identifier.
    void markFired(const QString &identifier, NotificationCenter &center);
    // The same for several rules with one write of the rule set, then one
    // notification per identifier, in the order given.
    void markFired(const QStringList &identifiers, NotificationCenter &center);
    // What one alert check changes, in one write: `fired` rules are marked
    // as markFired() does, and each "涨跌超过" rule of `references` gets its
    // new reference price, staying armed and unannounced. Records removed
    // or changed to another condition meanwhile are left alone.
    void recordCheck(const QStringList &fired, const QMap<QString, QString> &references,
                     NotificationCenter &center);

    // Base64 of "<yyyy-MM-dd HH:mm:ss +0000><random>", the time in UTC.
    static QString makeIdentifier();
    static QString makeIdentifier(const QDateTime &now, quint64 random);

private:
    SettingsStore &m_store;
};
