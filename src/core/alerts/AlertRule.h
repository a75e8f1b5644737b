#pragma once

#include <QString>

// The entries of a stored rule record, and the texts of its two choices as the
// row editor's menus show them and the alert check compares them.
namespace AlertRuleKeys {
inline const QString Agent = QStringLiteral("agent");
inline const QString Condition = QStringLiteral("condition");
inline const QString Currency = QStringLiteral("currency");
inline const QString Price = QStringLiteral("price");
inline const QString Invalid = QStringLiteral("invalid");

inline const QString Greater = QStringLiteral("大于");
inline const QString Less = QStringLiteral("小于");
inline const QString Rmb = QStringLiteral("RMB");
inline const QString Usd = QStringLiteral("USD");
} // namespace AlertRuleKeys

// One stored price alert.
struct AlertRule
{
    QString identifier;
    QString agent;     // an agent name of the catalogue, e.g. "OkCoin LTC"
    QString condition; // "大于" or "小于"
    QString currency;  // "RMB" or "USD"
    QString price;     // exactly as typed
    bool invalid = false;

    bool operator==(const AlertRule &) const = default;
};
