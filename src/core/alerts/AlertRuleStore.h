#pragma once

#include "alerts/AlertRule.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class SettingsStore;

// The alert-rule operations on the settings store: one dictionary under
// "KTVXNotifierKey", identifier -> record. Each operation is a whole
// read-modify-write of that dictionary. A stored value that is not a
// dictionary counts as no rules.
class AlertRuleStore
{
public:
    explicit AlertRuleStore(SettingsStore &store);

    // In the order the stored dictionary yields its identifiers. Missing
    // entries read as null texts and "invalid" false. Read again only when
    // the stored dictionary is another than at the last call on this store.
    QList<AlertRule> rules() const;
    // Stores the rule armed ("invalid" false), replacing any record under the
    // identifier, and flushes.
    void save(const QString &identifier, const QString &market, const QString &condition,
              const QString &currency, const QString &price);
    // Deletes and flushes; writes nothing when no rule set is stored.
    void remove(const QString &identifier);
    // Sets "invalid" on the stored records as they stand now, in one write
    // and without flushing. Gives the identifiers marked, in the order
    // given: not those with no record stored.
    QStringList markFired(const QStringList &identifiers);
    // What one alert check changes, in one write: `fired` rules are marked
    // as markFired() does (and given back), and each "涨跌超过" rule of
    // `references` gets its new reference price, staying armed. Records
    // removed or changed to another condition meanwhile are left alone.
    QStringList recordCheck(const QStringList &fired, const QMap<QString, QString> &references);

    // Base64 of "<yyyy-MM-dd HH:mm:ss +0000><random>", the time in UTC.
    static QString makeIdentifier();
    static QString makeIdentifier(const QDateTime &now, quint64 random);

private:
    SettingsStore &m_store;
    // The dictionary the last rules() read, and what it read: a dictionary
    // still shared with it holds the same records.
    mutable QVariantMap m_readFrom;
    mutable QList<AlertRule> m_read;
};
