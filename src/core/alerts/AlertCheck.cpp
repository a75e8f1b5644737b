#include "alerts/AlertCheck.h"

#include "alerts/AlertLabels.h"
#include "alerts/AlertRuleStore.h"
#include "market/MarketCatalogue.h"
#include "settings/SettingsStore.h"

#include <QCoreApplication>
#include <cmath>

namespace {

// A price the server did not send, or sent as text without a number, is no
// price: reading it as 0 would fire every "less than" rule.
bool hasPrice(const TickerValue &value)
{
    return value.isNumber() ||
           (value.isString() && TickerValue::startsWithNumber(value.toString()));
}

} // namespace

AlertCheck::AlertCheck(SettingsStore &store, Deliver deliver, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_rules(store)
    , m_deliver(std::move(deliver))
{}

void AlertCheck::check(const MarketQuoteMap &records)
{
    const SettingsStore::Batch batch(m_store);
    const QStringList fired = checkRules(records, m_rules, m_deliver);
    for (const QString &identifier : fired) {
        Q_EMIT ruleFired(identifier);
    }
}

QStringList AlertCheck::checkRules(const MarketQuoteMap &records, AlertRuleStore &rules,
                                   const Deliver &deliver)
{
    const QMap<QString, QString> marketKeys = MarketCatalogue::keysByName();
    QStringList fired;
    // New reference prices of the "moves by" rules, written with the fired
    // flags in the same single write.
    QMap<QString, QString> references;
    for (const AlertRule &rule : rules.rules()) {
        if (rule.invalid) {
            continue;
        }
        const auto key = marketKeys.constFind(rule.market);
        if (key == marketKeys.constEnd()) {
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
        if (rule.condition == AlertRuleKeys::Moves) {
            checkMove(rule, last, deliver, &references);
            continue;
        }
        const qint64 current = last.integerValue();
        const qint64 threshold = TickerValue::integerValueOfText(rule.price);
        const bool holds = (rule.condition == AlertRuleKeys::Greater && current > threshold) ||
                           (rule.condition == AlertRuleKeys::Less && current < threshold);
        if (!holds) {
            continue;
        }
        deliverAlert(rule.market, rule.condition, rule.currency, rule.price, deliver);
        fired.append(rule.identifier);
    }
    return rules.recordCheck(fired, references);
}

void AlertCheck::checkMove(const AlertRule &rule, const TickerValue &last, const Deliver &deliver,
                           QMap<QString, QString> *references)
{
    const double current = last.doubleValue();
    // A price of 0 or below is a broken quote, not a move of -100 %.
    if (!(current > 0)) {
        return;
    }
    const double reference = TickerValue::startsWithNumber(rule.reference)
                                 ? TickerValue::doubleValueOfText(rule.reference)
                                 : 0.0;
    // Saved since the last check (every save drops the reference), or
    // stored broken: measure from now on.
    if (!(reference > 0)) {
        references->insert(rule.identifier, last.toString());
        return;
    }
    const double amount = TickerValue::doubleValueOfText(rule.price);
    if (!(amount > 0)) {
        return;
    }
    // |move| / reference >= amount %, multiplied out so that a move of
    // exactly the amount in decimal is not lost to binary rounding.
    const double move = current - reference;
    if (std::abs(move) * 100.0 < amount * reference * (1.0 - 1e-12)) {
        return;
    }
    if (deliver) {
        deliver(title(), moveSubtitleFor(rule.market, move > 0, rule.price, rule.currency, last));
    }
    references->insert(rule.identifier, last.toString());
}

QString AlertCheck::moveSubtitleFor(const QString &market, bool rose, const QString &amount,
                                    const QString &currency, const TickerValue &last)
{
    const QString sign =
        currency == AlertRuleKeys::Usd ? QStringLiteral("$") : QStringLiteral("￥");
    const QString percent = QString::number(TickerValue::doubleValueOfText(amount));
    const QString price = sign + QString::number(last.integerValue());
    // One arg() call: an market name holding "%2" stays as it is.
    return (rose ? QCoreApplication::translate("AlertCheck", "%1的价格已经上涨%2%，现价%3")
                 : QCoreApplication::translate("AlertCheck", "%1的价格已经下跌%2%，现价%3"))
        .arg(market, percent, price);
}

void AlertCheck::deliverAlert(const QString &market, const QString &condition,
                              const QString &currency, const QString &price, const Deliver &deliver)
{
    if (deliver) {
        deliver(title(), subtitleFor(market, condition, currency, price));
    }
}

QString AlertCheck::title()
{
    return QStringLiteral("Tarvex");
}

QString AlertCheck::subtitleFor(const QString &market, const QString &condition,
                                const QString &currency, const QString &price)
{
    const QString sign =
        currency == AlertRuleKeys::Usd ? QStringLiteral("$") : QStringLiteral("￥");
    // One sentence to translate whole: word order differs between languages.
    //: A fired alert. %1 market name, %2 condition ("above"), %3 currency sign, %4 threshold.
    return QCoreApplication::translate("AlertCheck", "%1的价格已经%2%3%4")
        .arg(market, AlertLabels::conditionLabel(condition), sign,
             QString::number(TickerValue::integerValueOfText(price)));
}
