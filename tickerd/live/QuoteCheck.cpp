#include "tickerd/live/QuoteCheck.h"

#include <QList>
#include <QPair>
#include <cmath>

namespace {

QString text(double value)
{
    return QString::number(value, 'g', 10);
}

// The prices a table shows, by name, those the quote has.
QList<QPair<const char *, double>> pricesOf(const LiveQuote &quote)
{
    QList<QPair<const char *, double>> prices{{"last", quote.last}};
    const QPair<const char *, std::optional<double>> optional[] = {
        {"bid", quote.bid}, {"ask", quote.ask},   {"high", quote.high},
        {"low", quote.low}, {"open", quote.open},
    };
    for (const auto &[name, value] : optional) {
        if (value) {
            prices.append({name, *value});
        }
    }
    return prices;
}

} // namespace

QString QuoteCheck::refusal(const LiveQuote &quote)
{
    if (!std::isfinite(quote.last) || !(quote.last > 0)) {
        return QStringLiteral("no last price (%1)").arg(text(quote.last));
    }
    QList<QPair<const char *, double>> values = pricesOf(quote);
    if (quote.volume) {
        values.append({"volume", *quote.volume});
    }
    for (const auto &[name, value] : std::as_const(values)) {
        if (!std::isfinite(value) || value > kMostValue) {
            return QStringLiteral("%1 %2 is more than %3, no real value")
                .arg(QLatin1StringView(name), text(value), text(kMostValue));
        }
    }
    for (const auto &[name, value] : pricesOf(quote)) {
        if (value < 1) {
            return QStringLiteral("%1 %2 would show as $0")
                .arg(QLatin1StringView(name), text(value));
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
    for (const auto &[name, value] : pricesOf(quote)) {
        if (value * usdToCny < 1) {
            return QStringLiteral("%1 %2 would show as 0 yuan at %3 CNY to the dollar")
                .arg(QLatin1StringView(name), text(value), text(usdToCny));
        }
    }
    return {};
}
