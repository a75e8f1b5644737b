#include "alerts/AlertCheck.h"

#include "alerts/AlertLabels.h"
#include "alerts/AlertRuleStore.h"
#include "events/NotificationCenter.h"
#include "market/TVXData.h"
#include "settings/SettingsStore.h"

#include <QCoreApplication>
#include <QTimer>

namespace {

// A price the server did not send, or sent as text without a number, is no
// price: reading it as 0 would fire every "less than" rule.
bool hasPrice(const TickerValue &value)
{
    return value.isNumber() ||
           (value.isString() && TickerValue::startsWithNumber(value.toString()));
}

} // namespace

void AlertCheck::checkNotify(const TVXAgentMap &records, SettingsStore &store,
                             NotificationCenter &center, Deliver deliver)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        return;
    }
    // After the rest of this refresh (update time, status text) is done.
    QTimer::singleShot(0, app, [records, &store, &center, deliver = std::move(deliver)] {
        AlertRuleStore rules(store);
        check(records, rules, center, deliver);
    });
}

void AlertCheck::check(const TVXAgentMap &records, AlertRuleStore &rules,
                       NotificationCenter &center, const Deliver &deliver)
{
    const QMap<QString, QString> agentKeys = TVXData::agentKeyDict();
    QStringList fired;
    for (const AlertRule &rule : rules.rules()) {
        if (rule.invalid) {
            continue;
        }
        const auto key = agentKeys.constFind(rule.agent);
        if (key == agentKeys.constEnd()) {
            continue;
        }
        const auto record = records.constFind(*key);
        if (record == records.constEnd()) {
            continue;
        }
        // A rule of no known currency must not be compared with either price.
        const bool yuan = rule.currency == AlertRuleKeys::Rmb;
        if (!yuan && rule.currency != AlertRuleKeys::Usd) {
            continue;
        }
        const TickerValue &last = yuan ? record->lastPrice().cny() : record->lastPrice().usd();
        // An empty or half-typed threshold is no threshold.
        if (!hasPrice(last) || !TickerValue::startsWithNumber(rule.price)) {
            continue;
        }
        const qint64 current = last.integerValue();
        const qint64 threshold = TickerValue::integerValueOfText(rule.price);
        const bool holds = (rule.condition == AlertRuleKeys::Greater && current > threshold) ||
                           (rule.condition == AlertRuleKeys::Less && current < threshold);
        if (!holds) {
            continue;
        }
        postUserNotificationForAgent(rule.agent, rule.condition, rule.currency, rule.price,
                                     deliver);
        fired.append(rule.identifier);
    }
    rules.markFired(fired, center);
}

void AlertCheck::postUserNotificationForAgent(const QString &agent, const QString &condition,
                                              const QString &currency, const QString &price,
                                              const Deliver &deliver)
{
    if (deliver) {
        deliver(title(), subtitleForAgent(agent, condition, currency, price));
    }
}

QString AlertCheck::title()
{
    return QStringLiteral("Tarvex");
}

QString AlertCheck::subtitleForAgent(const QString &agent, const QString &condition,
                                     const QString &currency, const QString &price)
{
    const QString sign =
        currency == AlertRuleKeys::Usd ? QStringLiteral("$") : QStringLiteral("￥");
    // One sentence to translate whole: word order differs between languages.
    //: A fired alert. %1 market name, %2 condition ("above"), %3 currency sign, %4 threshold.
    return QCoreApplication::translate("AlertCheck", "%1的价格已经%2%3%4")
        .arg(agent, AlertLabels::conditionLabel(condition), sign,
             QString::number(TickerValue::integerValueOfText(price)));
}
