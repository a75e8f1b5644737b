#include "alerts/AlertRuleStore.h"

#include "settings/SettingsKeys.h"
#include "settings/SettingsStore.h"

#include <QRandomGenerator>
#include <QTimeZone>

AlertRuleStore::AlertRuleStore(SettingsStore &store)
    : m_store(store)
{}

QList<AlertRule> AlertRuleStore::rules() const
{
    const QVariantMap stored =
        m_store.dictionaryValue(SettingsKeys::Notifier).value_or(QVariantMap());
    if (stored.isSharedWith(m_readFrom)) {
        return m_read;
    }
    QList<AlertRule> result;
    result.reserve(stored.size());
    for (auto it = stored.constBegin(); it != stored.constEnd(); ++it) {
        // A record that is not a dictionary lists as a rule with no texts.
        const QVariantMap record = it.value().toMap();
        const auto text = [&](const QString &key) {
            const QVariant v = record.value(key);
            return v.isValid() ? v.toString() : QString();
        };
        AlertRule rule;
        rule.identifier = it.key();
        rule.market = text(AlertRuleKeys::Market);
        rule.condition = text(AlertRuleKeys::Condition);
        rule.currency = text(AlertRuleKeys::Currency);
        rule.price = text(AlertRuleKeys::Price);
        rule.invalid = record.value(AlertRuleKeys::Invalid).toBool();
        rule.reference = text(AlertRuleKeys::Reference);
        result.append(rule);
    }
    m_readFrom = stored;
    m_read = result;
    return result;
}

void AlertRuleStore::save(const QString &identifier, const QString &market,
                          const QString &condition, const QString &currency, const QString &price)
{
    QVariantMap stored = m_store.dictionaryValue(SettingsKeys::Notifier).value_or(QVariantMap());
    stored.insert(identifier, QVariantMap{
                                  {AlertRuleKeys::Market, market},
                                  {AlertRuleKeys::Condition, condition},
                                  {AlertRuleKeys::Currency, currency},
                                  {AlertRuleKeys::Price, price},
                                  {AlertRuleKeys::Invalid, false},
                              });
    m_store.setValue(SettingsKeys::Notifier, stored);
    m_store.synchronize();
}

void AlertRuleStore::remove(const QString &identifier)
{
    std::optional<QVariantMap> stored = m_store.dictionaryValue(SettingsKeys::Notifier);
    if (!stored) {
        return;
    }
    stored->remove(identifier);
    m_store.setValue(SettingsKeys::Notifier, *stored);
    m_store.synchronize();
}

QStringList AlertRuleStore::markFired(const QStringList &identifiers)
{
    return recordCheck(identifiers, {});
}

QStringList AlertRuleStore::recordCheck(const QStringList &fired,
                                        const QMap<QString, QString> &references)
{
    std::optional<QVariantMap> stored = m_store.dictionaryValue(SettingsKeys::Notifier);
    if (!stored || (fired.isEmpty() && references.isEmpty())) {
        return {};
    }
    bool changed = false;
    for (auto ref = references.constBegin(); ref != references.constEnd(); ++ref) {
        auto it = stored->find(ref.key());
        if (it == stored->end() || it->typeId() != QMetaType::QVariantMap) {
            continue;
        }
        QVariantMap record = it->toMap();
        if (record.value(AlertRuleKeys::Condition).toString() != AlertRuleKeys::Moves) {
            continue;
        }
        record.insert(AlertRuleKeys::Reference, ref.value());
        *it = record;
        changed = true;
    }
    QStringList marked;
    for (const QString &identifier : fired) {
        auto it = stored->find(identifier);
        // Removed meanwhile (by another process): do not bring back half a record.
        if (it == stored->end() || it->typeId() != QMetaType::QVariantMap) {
            continue;
        }
        QVariantMap record = it->toMap();
        record.insert(AlertRuleKeys::Invalid, true);
        *it = record;
        marked.append(identifier);
    }
    if (marked.isEmpty() && !changed) {
        return {};
    }
    // One write whatever the number of rules; no flush here: the store saves
    // by itself shortly.
    m_store.setValue(SettingsKeys::Notifier, *stored);
    return marked;
}

QString AlertRuleStore::makeIdentifier()
{
    // Non-negative, like random().
    const quint64 random = QRandomGenerator::global()->generate64() >> 1;
    return makeIdentifier(QDateTime::currentDateTimeUtc(), random);
}

QString AlertRuleStore::makeIdentifier(const QDateTime &now, quint64 random)
{
    const QString text =
        now.toTimeZone(QTimeZone::utc()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss +0000")) +
        QString::number(random);
    return QString::fromLatin1(text.toUtf8().toBase64());
}
