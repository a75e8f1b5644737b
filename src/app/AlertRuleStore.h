#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

class SettingsStore;
class NotificationCenter;

// One stored price alert.
struct AlertRule
{
    QString identifier;
    QString agent;     // an agent name of the catalogue, e.g. "OkCoin LTC"
    QString condition; // "大于" or "小于"
    QString currency;  // "RMB" or "USD"
    QString price;     // exactly as typed
    bool invalid = false;
};

// The alert-rule operations on the settings store. Record keys spelled here only.
class AlertRuleStore
{
public:
    explicit AlertRuleStore(SettingsStore &store);
    // On the standard store.
    AlertRuleStore();

    // In the order the stored dictionary yields its identifiers.
    QList<AlertRule> rules() const;
    // Stores the rule armed ("invalid" false), replacing any record under the
    // identifier, and flushes.
    void save(const QString &identifier, const QString &agent, const QString &condition,
              const QString &currency, const QString &price);
    // Deletes and flushes; writes nothing when no rule set is stored.
    void remove(const QString &identifier);
    // Sets "invalid" on the stored record as it stands now, without flushing,
    // then posts the fired notification with the identifier.
    void markFired(const QString &identifier, NotificationCenter &center);

    // Base64 of "<yyyy-MM-dd HH:mm:ss +0000><random>".
    static QString makeIdentifier();
    static QString makeIdentifier(const QDateTime &now, quint64 random);

private:
    SettingsStore &m_store;
};
