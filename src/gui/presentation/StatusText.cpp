#include "presentation/StatusText.h"

#include "market/PriceTrend.h"
#include "presentation/DailyChange.h"
#include "presentation/TrendColors.h"
#include "settings/UserSettings.h"

StatusText StatusText::compute(const MarketQuoteMap &records, const QString &marketKey,
                               std::optional<DisplayCurrency> currency,
                               const PriceDecimals &decimals)
{
    const MarketQuote *market = statusMarket(records, marketKey);
    const QString price = statusMarketPrice(market, currency, decimals);
    return {price, statusColor(market), withDailyChange(price, market, currency)};
}

StatusText StatusText::fromSettings(const MarketQuoteMap &records, SettingsStore &store)
{
    const UserSettings settings(store);
    return compute(records, settings.statusMarket(), settings.displayCurrency(),
                   settings.priceDecimals());
}

const MarketQuote *StatusText::statusMarket(const MarketQuoteMap &records, const QString &marketKey)
{
    if (records.isEmpty() || marketKey.isNull()) {
        return nullptr;
    }
    const auto it = records.constFind(marketKey);
    return it == records.constEnd() ? nullptr : &*it;
}

QString StatusText::statusMarketPrice(const MarketQuote *market,
                                      std::optional<DisplayCurrency> currency,
                                      const PriceDecimals &decimals)
{
    if (!market || !currency) {
        return {};
    }
    // No last price in the currency (no yuan before the server has a rate):
    // no price, never a 0.
    const TickerValue &last = market->lastPrice().inCurrency(*currency);
    if (last.isAbsent()) {
        return {};
    }
    return currencySign(*currency) + decimals.format(last);
}

QString StatusText::statusToolTip(const MarketQuote *market,
                                  std::optional<DisplayCurrency> currency,
                                  const PriceDecimals &decimals)
{
    return withDailyChange(statusMarketPrice(market, currency, decimals), market, currency);
}

QString StatusText::withDailyChange(const QString &price, const MarketQuote *market,
                                    std::optional<DisplayCurrency> currency)
{
    if (price.isNull() || !market || !currency || !DailyChange::hasOpen(*market)) {
        return price;
    }
    const QString change = DailyChange::text(*market, *currency);
    if (change.isNull()) {
        return price;
    }
    return price + QStringLiteral("  ") + DailyChange::title() + u' ' + change;
}

QColor StatusText::statusColor(const MarketQuote *market)
{
    if (!market) {
        return TrendColors::statusFlat();
    }
    // Only the yuan prices decide, whatever the display currency.
    return TrendColors::status(priceTrend(market->preLastPrice().cny(), market->lastPrice().cny()));
}
