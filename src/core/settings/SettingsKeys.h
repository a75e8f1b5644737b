#pragma once

#include <QString>

// Every settings key the program uses, spelled once.
namespace SettingsKeys {
inline const QString DefaultCurrency = QStringLiteral("KTVXDefaultCurrency");
inline const QString Markets = QStringLiteral("KTVXDefaultAgents");
inline const QString StatusMarket = QStringLiteral("KTVXDefaultStatusItemAgent");
inline const QString UserInterval = QStringLiteral("userInterval");
inline const QString Notifier = QStringLiteral("KTVXNotifierKey");
// Up to three more markets shown beside the status market.
inline const QString ExtraStatusMarkets = QStringLiteral("KTVXStatusItemExtraAgents");
// Choices beyond the design; absent, the design's behaviour.
inline const QString PriceDecimals = QStringLiteral("KTVXPriceDecimals");
inline const QString AlertSound = QStringLiteral("KTVXAlertSound");
// The popover's 走势 column: true shows it.
inline const QString TrendColumn = QStringLiteral("KTVXTrendColumn");

// Members of the Markets dictionary.
inline const QString BtcMarkets = QStringLiteral("btc");
inline const QString LtcMarkets = QStringLiteral("ltc");
} // namespace SettingsKeys
