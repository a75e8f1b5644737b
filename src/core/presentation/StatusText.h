#pragma once

#include "market/DisplayCurrency.h"
#include "market/PriceDecimals.h"
#include "market/MarketQuote.h"

#include <QColor>
#include <QString>
#include <optional>

class SettingsStore;

// The status item's text and colour: the status-bar agent's last price in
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

    static QColor riseColor();
    static QColor fallColor();
    static QColor neutralColor();

    // `agentKey` null: no status-bar agent; `currency` empty: no known currency.
    static StatusText compute(const TVXAgentMap &records, const QString &agentKey,
                              std::optional<DisplayCurrency> currency,
                              const PriceDecimals &decimals = {});
    // The same from the status-bar agent, currency and decimals stored now.
    static StatusText fromSettings(const TVXAgentMap &records, SettingsStore &store);

    // The record of the status-bar agent, or null.
    static const TVXAgent *statusItemAgent(const TVXAgentMap &records, const QString &agentKey);
    static QString statusItemAgentPrice(const TVXAgent *agent,
                                        std::optional<DisplayCurrency> currency,
                                        const PriceDecimals &decimals = {});
    // "￥4341  24h +2.3%"; the price alone where no change is known.
    static QString statusItemToolTip(const TVXAgent *agent, std::optional<DisplayCurrency> currency,
                                     const PriceDecimals &decimals = {});
    static QColor statusItemColor(const TVXAgent *agent);

private:
    static QString withDailyChange(const QString &price, const TVXAgent *agent,
                                   std::optional<DisplayCurrency> currency);
};
