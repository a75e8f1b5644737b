#pragma once

#include <QString>

// Until a tray market is chosen the status item shows only the program's
// icon, and nothing there says that its menu chooses one. The hint says so:
// it is the item's tool tip while no market is chosen, and the first start
// ever also shows it once as a notification.
class MarketChoiceHint
{
public:
    MarketChoiceHint() = delete;

    // "右键选择状态栏行情", in the user's language.
    static QString text();
    // Whether the hint is due for the stored tray market (null or empty: none).
    static bool isDue(const QString &statusMarket) { return statusMarket.isEmpty(); }
};
