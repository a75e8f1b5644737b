#pragma once

#include "market/DisplayCurrency.h"
#include "market/MarketQuote.h"
#include "market/PriceDecimals.h"

#include <QColor>
#include <QString>
#include <optional>

class SettingsStore;

// The status item's text and colour: the status-bar market's last price in
// the chosen currency, coloured by the yuan trend. Shared by the tray
// program and the headless command.
class StatusText
{
public:
    // Null when the status item shows no price.
    QString text;
    QColor color;
    // The text, and beside it the 24-hour change where the server gives one.
    QString toolTip{};

    // `marketKey` null: no status-bar market; `currency` empty: no known currency.
    static StatusText compute(const MarketQuoteMap &records, const QString &marketKey,
                              std::optional<DisplayCurrency> currency,
                              const PriceDecimals &decimals = {});
    // The same from the status-bar market, currency and decimals stored now.
    static StatusText fromSettings(const MarketQuoteMap &records, SettingsStore &store);

    // The record of the status-bar market, or null.
    static const MarketQuote *statusMarket(const MarketQuoteMap &records, const QString &marketKey);
    // Null without a market, a currency, or a last price in that currency.
    static QString statusMarketPrice(const MarketQuote *market,
                                     std::optional<DisplayCurrency> currency,
                                     const PriceDecimals &decimals = {});
    // "￥4341  24h +2.3%"; the price alone where no change is known.
    static QString statusToolTip(const MarketQuote *market, std::optional<DisplayCurrency> currency,
                                 const PriceDecimals &decimals = {});
    static QColor statusColor(const MarketQuote *market);

private:
    static QString withDailyChange(const QString &price, const MarketQuote *market,
                                   std::optional<DisplayCurrency> currency);
};
