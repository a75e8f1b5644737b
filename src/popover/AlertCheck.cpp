#include "popover/AlertCheck.h"

#include "app/AlertRuleStore.h"
#include "market/TVXData.h"
#include "platform/NotificationCenter.h"
#include "platform/UserNotificationCenter.h"

#include <QCoreApplication>
#include <QTimer>

namespace {

// Whether the text starts with a number, as the whole-number reading sees it:
// after white space, an optional sign, then digits (or a fraction ".5").
bool startsWithNumber(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace()) {
        ++i;
    }
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        ++i;
    }
    if (i < text.size() && text[i] == u'.') {
        ++i;
    }
    return i < text.size() && text[i] >= u'0' && text[i] <= u'9';
}

// A price the server did not send, or sent as text without a number, is no
// price: reading it as 0 would fire every "less than" rule.
bool hasPrice(const TickerValue &value)
{
    return value.isNumber() || (value.isString() && startsWithNumber(value.toString()));
}

} // namespace

void AlertCheck::checkNotify(const TVXAgentMap &records)
{
    checkNotify(records, [](const QString &title, const QString &subtitle) {
        UserNotificationCenter::shared().deliver(title, subtitle);
    });
}

void AlertCheck::checkNotify(const TVXAgentMap &records, Deliver deliver)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        return;
    }
    // After the rest of this refresh (update time, status text) is done.
    QTimer::singleShot(0, app, [records, deliver = std::move(deliver)] {
        AlertRuleStore rules;
        check(records, rules, NotificationCenter::defaultCenter(), deliver);
    });
}

void AlertCheck::check(const TVXAgentMap &records, AlertRuleStore &rules,
                       NotificationCenter &center, const Deliver &deliver)
{
    const QMap<QString, QString> agentKeys = TVXData::agentKeyDict();
    const QList<AlertRule> all = rules.rules();
    for (const AlertRule &rule : all) {
        if (rule.invalid) {
            continue;
        }
        const auto record = records.constFind(agentKeys.value(rule.agent));
        if (record == records.constEnd()) {
            continue;
        }
        const TickerValue &last = rule.currency == AlertRuleKeys::Rmb ? record->lastPrice().cny()
                                                                      : record->lastPrice().usd();
        // An empty or half-typed threshold is no threshold.
        if (!hasPrice(last) || !startsWithNumber(rule.price)) {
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
        rules.markFired(rule.identifier, center);
    }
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
    return agent + QStringLiteral("的价格已经") + condition + sign +
           QString::number(TickerValue::integerValueOfText(price));
}
