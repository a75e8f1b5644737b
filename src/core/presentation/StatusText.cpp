#include "presentation/StatusText.h"

#include "presentation/DailyChange.h"
#include "presentation/PriceTrend.h"
#include "presentation/TrendColors.h"
#include "settings/UserSettings.h"

QColor StatusText::riseColor()
{
    return TVXColor::colorWithHex(0x16A085);
}

QColor StatusText::fallColor()
{
    return TVXColor::colorWithHex(0xE74C3C);
}

QColor StatusText::neutralColor()
{
    return TVXColor::colorWithHex(0x000000);
}

StatusText StatusText::compute(const TVXAgentMap &records, const QString &agentKey,
                               std::optional<DisplayCurrency> currency,
                               const PriceDecimals &decimals)
{
    const TVXAgent *agent = statusItemAgent(records, agentKey);
    const QString price = statusItemAgentPrice(agent, currency, decimals);
    return {price, statusItemColor(agent), withDailyChange(price, agent, currency)};
}

StatusText StatusText::fromSettings(const TVXAgentMap &records, SettingsStore &store)
{
    const UserSettings settings(store);
    return compute(records, settings.statusItemAgent(), settings.displayCurrency(),
                   settings.priceDecimals());
}

const TVXAgent *StatusText::statusItemAgent(const TVXAgentMap &records, const QString &agentKey)
{
    if (records.isEmpty() || agentKey.isNull()) {
        return nullptr;
    }
    const auto it = records.constFind(agentKey);
    return it == records.constEnd() ? nullptr : &*it;
}

QString StatusText::statusItemAgentPrice(const TVXAgent *agent,
                                         std::optional<DisplayCurrency> currency,
                                         const PriceDecimals &decimals)
{
    if (!agent || !currency) {
        return {};
    }
    return currencySign(*currency) + decimals.format(agent->lastPrice().inCurrency(*currency));
}

QString StatusText::statusItemToolTip(const TVXAgent *agent,
                                      std::optional<DisplayCurrency> currency,
                                      const PriceDecimals &decimals)
{
    return withDailyChange(statusItemAgentPrice(agent, currency, decimals), agent, currency);
}

QString StatusText::withDailyChange(const QString &price, const TVXAgent *agent,
                                    std::optional<DisplayCurrency> currency)
{
    if (price.isNull() || !agent || !currency || !DailyChange::hasOpen(*agent)) {
        return price;
    }
    const QString change = DailyChange::text(*agent, *currency);
    if (change.isNull()) {
        return price;
    }
    return price + QStringLiteral("  ") + DailyChange::title() + u' ' + change;
}

QColor StatusText::statusItemColor(const TVXAgent *agent)
{
    if (!agent) {
        return neutralColor();
    }
    // Only the yuan prices decide, whatever the display currency.
    switch (priceTrend(agent->preLastPrice().cny(), agent->lastPrice().cny())) {
    case 1:
        return riseColor();
    case -1:
        return fallColor();
    default:
        return neutralColor();
    }
}
