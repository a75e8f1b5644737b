#include "presentation/ChartThresholds.h"

#include "market/TickerValue.h"

#include <cmath>

namespace ChartThresholds {

namespace {

QString number(double value)
{
    // As few digits as the value needs: 150, 87412.5.
    return QString::number(value, 'f', value == std::floor(value) ? 0 : 2);
}

} // namespace

QList<ChartThreshold> forMarket(const QList<AlertRule> &rules, const QString &marketName,
                                DisplayCurrency currency, double cnyPerUsd)
{
    QList<ChartThreshold> thresholds;
    for (const AlertRule &rule : rules) {
        if (rule.market != marketName) {
            continue;
        }
        DisplayCurrency ruleCurrency;
        if (rule.currency == AlertRuleKeys::Rmb) {
            ruleCurrency = DisplayCurrency::Cny;
        } else if (rule.currency == AlertRuleKeys::Usd) {
            ruleCurrency = DisplayCurrency::Usd;
        } else {
            continue;
        }
        double factor = 1.0;
        const bool converted = ruleCurrency != currency;
        if (converted) {
            if (!(cnyPerUsd > 0) || !std::isfinite(cnyPerUsd)) {
                continue;
            }
            factor = currency == DisplayCurrency::Cny ? cnyPerUsd : 1.0 / cnyPerUsd;
        }
        if (!TickerValue::startsWithNumber(rule.price)) {
            continue;
        }
        const QString about = converted ? QStringLiteral("≈") : QString();
        const QString sign = currencySign(ruleCurrency);
        if (rule.condition == AlertRuleKeys::Greater || rule.condition == AlertRuleKeys::Less) {
            // The check compares whole numbers: so does the line.
            const auto threshold = double(TickerValue::integerValueOfText(rule.price));
            const QString mark = rule.condition == AlertRuleKeys::Greater ? QStringLiteral("> ")
                                                                          : QStringLiteral("< ");
            thresholds.append({threshold * factor, about + mark + sign + number(threshold),
                               !rule.invalid, converted});
            continue;
        }
        if (rule.condition != AlertRuleKeys::Moves ||
            !TickerValue::startsWithNumber(rule.reference)) {
            continue;
        }
        const double reference = TickerValue::doubleValueOfText(rule.reference);
        const double amount = TickerValue::doubleValueOfText(rule.price);
        if (!(reference > 0) || !(amount > 0)) {
            continue;
        }
        const QString percent = number(amount) + u'%';
        thresholds.append({reference * (1 + amount / 100) * factor, about + u'+' + percent,
                           !rule.invalid, converted});
        if (amount < 100) {
            thresholds.append({reference * (1 - amount / 100) * factor,
                               about + QStringLiteral("−") + percent, !rule.invalid, converted});
        }
    }
    return thresholds;
}

} // namespace ChartThresholds
