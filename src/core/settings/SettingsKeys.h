#pragma once

#include <QString>

// Every settings key the program uses, spelled once.
namespace SettingsKeys {
inline const QString DefaultCurrency = QStringLiteral("KTVXDefaultCurrency");
inline const QString DefaultAgents = QStringLiteral("KTVXDefaultAgents");
inline const QString DefaultStatusItemAgent = QStringLiteral("KTVXDefaultStatusItemAgent");
inline const QString UserInterval = QStringLiteral("userInterval");
inline const QString Notifier = QStringLiteral("KTVXNotifierKey");
// Up to three more markets shown beside the status market.
inline const QString StatusItemExtraAgents = QStringLiteral("KTVXStatusItemExtraAgents");
// Choices beyond the design; absent, the design's behaviour.
inline const QString PriceDecimals = QStringLiteral("KTVXPriceDecimals");
inline const QString AlertSound = QStringLiteral("KTVXAlertSound");

// Members of the DefaultAgents dictionary.
inline const QString BtcAgents = QStringLiteral("btc");
inline const QString LtcAgents = QStringLiteral("ltc");
} // namespace SettingsKeys
