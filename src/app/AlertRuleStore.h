#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

class SettingsStore;
class NotificationCenter;

// The entries of a stored rule record, and the texts of its two choices as the
// row editor's menus show them and the alert check compares them.
namespace AlertRuleKeys {
inline const QString Agent = QStringLiteral("agent");
inline const QString Condition = QStringLiteral("condition");
inline const QString Currency = QStringLiteral("currency");
inline const QString Price = QStringLiteral("price");
inline const QString Invalid = QStringLiteral("invalid");

inline const QString Greater = QStringLiteral("大于");
inline const QString Less = QStringLiteral("小于");
inline const QString Rmb = QStringLiteral("RMB");
inline const QString Usd = QStringLiteral("USD");
} // namespace AlertRuleKeys

// One stored price alert.
struct AlertRule
{
    QString identifier;
    QString agent;     // an agent name of the catalogue, e.g. "OkCoin LTC"
    QString condition; // "大于" or "小于"
    QString currency;  // "RMB" or "USD"
    QString price;     // exactly as typed
    bool invalid = false;

    bool operator==(const AlertRule &) const = default;
};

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

    // Base64 of "<yyyy-MM-dd HH:mm:ss +0000><random>", the time in UTC.
    static QString makeIdentifier();
    static QString makeIdentifier(const QDateTime &now, quint64 random);

private:
    SettingsStore &m_store;
};
