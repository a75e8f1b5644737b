#pragma once

#include <QString>

// The entries of a stored rule record, and the texts of its two choices as the
// row editor's menus show them and the alert check compares them.
namespace AlertRuleKeys {
inline const QString Market = QStringLiteral("agent");
inline const QString Condition = QStringLiteral("condition");
inline const QString Currency = QStringLiteral("currency");
inline const QString Price = QStringLiteral("price");
inline const QString Invalid = QStringLiteral("invalid");
// The price a "moves by" rule measures from; other rules have none.
inline const QString Reference = QStringLiteral("reference");

inline const QString Greater = QStringLiteral("大于");
inline const QString Less = QStringLiteral("小于");
// Moves by at least the amount, read as a percentage, from the reference. A
// program that knows only the two conditions above finds it never holds.
inline const QString Moves = QStringLiteral("涨跌超过");
inline const QString Rmb = QStringLiteral("RMB");
inline const QString Usd = QStringLiteral("USD");
} // namespace AlertRuleKeys

// One stored price alert.
struct AlertRule
{
    QString identifier;
    QString market;    // a market name of the catalogue, e.g. "OkCoin LTC"
    QString condition; // "大于", "小于" or "涨跌超过"
    QString currency;  // "RMB" or "USD"
    QString price;     // exactly as typed; a percentage for "涨跌超过"
    bool invalid = false;
    // "涨跌超过" only: the last price when the rule was saved or last fired,
    // as the server sent it; null until the first check after a save.
    QString reference{};

    bool operator==(const AlertRule &) const = default;
};
