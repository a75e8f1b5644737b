#include "alerts/AlertLabels.h"

#include "alerts/AlertRule.h"

#include <QCoreApplication>

QString AlertLabels::conditionLabel(const QString &condition)
{
    if (condition == AlertRuleKeys::Greater) {
        //: An alert's condition: the price is above the threshold.
        return QCoreApplication::translate("AlertLabels", "大于");
    }
    if (condition == AlertRuleKeys::Less) {
        //: An alert's condition: the price is below the threshold.
        return QCoreApplication::translate("AlertLabels", "小于");
    }
    if (condition == AlertRuleKeys::Moves) {
        //: An alert's condition: the price moved by at least this many percent.
        return QCoreApplication::translate("AlertLabels", "涨跌超过");
    }
    return condition;
}
