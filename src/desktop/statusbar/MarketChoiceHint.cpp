#include "statusbar/MarketChoiceHint.h"

#include <QCoreApplication>

QString MarketChoiceHint::text()
{
    return QCoreApplication::translate("MarketChoiceHint", "右键选择状态栏行情");
}
