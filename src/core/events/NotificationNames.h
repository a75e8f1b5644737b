#pragma once

#include <QString>

// The in-process notification names, spelled once.
namespace NotificationNames {
inline const QString SwitchCurrency = QStringLiteral("switchCurrency");
inline const QString RefreshPrice = QStringLiteral("KTVXNotificationRefreshPrice");
inline const QString SetTimerInterval = QStringLiteral("setTimerInterval");
inline const QString InvalidNotify = QStringLiteral("KTVXNotificationInvalidNotify");
inline const QString Reboot = QStringLiteral("TVXReboot");
// The General pane's decimals changed: the table redraws its prices.
inline const QString PriceDecimals = QStringLiteral("KTVXNotificationPriceDecimals");
} // namespace NotificationNames
