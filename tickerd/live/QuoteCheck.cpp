#include "live/QuoteCheck.h"

#include <array>
#include <cmath>
#include <utility>

namespace {

QString text(double value)
{
    return QString::number(value, 'g', 10);
}

struct Named
{
    const char *name;
    double value;
};

// The prices a table shows, by name, those the quote has; `count` of them.
std::array<Named, 6> pricesOf(const LiveQuote &quote, size_t *count)
{
    std::array<Named, 6> prices{};
    size_t n = 0;
    prices[n++] = {"last", quote.last};
    const std::pair<const char *, const std::optional<double> &> optional[] = {
        {"bid", quote.bid}, {"ask", quote.ask},   {"high", quote.high},
        {"low", quote.low}, {"open", quote.open},
    };
    for (const auto &[name, value] : optional) {
        if (value) {
            prices[n++] = {name, *value};
        }
    }
    *count = n;
    return prices;
}

} // namespace

QString QuoteCheck::refusal(const LiveQuote &quote)
{
    if (!std::isfinite(quote.last) || !(quote.last > 0)) {
        return QStringLiteral("no last price (%1)").arg(text(quote.last));
    }
    size_t count = 0;
    const std::array<Named, 6> prices = pricesOf(quote, &count);
    for (size_t i = 0; i <= count; ++i) {
        const Named value = i < count ? prices[i] : Named{"volume", quote.volume.value_or(0)};
        if (!std::isfinite(value.value) || value.value > kMostValue) {
            return QStringLiteral("%1 %2 is more than %3, no real value")
                .arg(QLatin1StringView(value.name), text(value.value), text(kMostValue));
        }
    }
    for (size_t i = 0; i < count; ++i) {
        if (prices[i].value < 1) {
            return QStringLiteral("%1 %2 would show as $0")
                .arg(QLatin1StringView(prices[i].name), text(prices[i].value));
        }
    }
    if (quote.bid && quote.ask && *quote.bid > *quote.ask) {
        return QStringLiteral("bid %1 is above ask %2").arg(text(*quote.bid), text(*quote.ask));
    }
    if (quote.high && quote.low && *quote.high < *quote.low) {
        return QStringLiteral("high %1 is below low %2").arg(text(*quote.high), text(*quote.low));
    }
    if (quote.high && quote.last > *quote.high * (1 + kRangeSlack)) {
        return QStringLiteral("last %1 is more than %2% above the high %3")
            .arg(text(quote.last))
            .arg(kRangeSlack * 100)
            .arg(text(*quote.high));
    }
    if (quote.low && quote.last < *quote.low * (1 - kRangeSlack)) {
        return QStringLiteral("last %1 is more than %2% below the low %3")
            .arg(text(quote.last))
            .arg(kRangeSlack * 100)
            .arg(text(*quote.low));
    }
    return {};
}

QString QuoteCheck::refusalInYuan(const LiveQuote &quote, double usdToCny)
{
    size_t count = 0;
    const std::array<Named, 6> prices = pricesOf(quote, &count);
    for (size_t i = 0; i < count; ++i) {
        if (prices[i].value * usdToCny < 1) {
            return QStringLiteral("%1 %2 would show as 0 yuan at %3 CNY to the dollar")
                .arg(QLatin1StringView(prices[i].name), text(prices[i].value), text(usdToCny));
        }
    }
    return {};
}
