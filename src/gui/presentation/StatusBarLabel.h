#pragma once

#include "market/DisplayCurrency.h"
#include "market/MarketQuote.h"
#include "market/PriceDecimals.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// Several markets in the bar at once: besides the status market of the design
// the user may add up to three more. Where the host shows a label they join
// into one ("OkCoin ￥4341 · OkCoin LTC ￥149"), each part named and coloured by
// its own trend; where it shows a square icon, each extra market gets an icon
// of its own. With no extra markets nothing here is used.
class StatusBarLabel
{
public:
    static constexpr int kMaxExtraMarkets = 3;
    static inline const QString kSeparator = QStringLiteral(" · ");

    struct Part
    {
        QString marketKey;
        QString text;  // "<name> <sign><price>"
        QString price; // the price alone, as the single item shows it
        QColor color;
    };

    // The extra markets as stored: catalogue keys only, no repeats, not the
    // status market itself, at most three.
    static QStringList extraMarkets(const QStringList &stored, const QString &statusAgentKey);

    // One part per market that has a price in `records`, the status market
    // first; markets without one are left out.
    static QList<Part> parts(const MarketQuoteMap &records, const QString &statusAgentKey,
                             const QStringList &extraKeys, std::optional<DisplayCurrency> currency,
                             const PriceDecimals &decimals = {});
    // The parts' texts joined by " · ".
    static QString joined(const QList<Part> &parts);
};
