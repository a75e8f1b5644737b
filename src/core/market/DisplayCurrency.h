#pragma once

#include <QString>
#include <optional>

// The currency prices are shown in. Stored as "CNY" or "USD"; any other stored
// text is no currency at all (the status item then shows no price).
enum class DisplayCurrency
{
    Cny,
    Usd
};

inline QString currencyCode(DisplayCurrency currency)
{
    return currency == DisplayCurrency::Cny ? QStringLiteral("CNY") : QStringLiteral("USD");
}

inline std::optional<DisplayCurrency> currencyFromCode(const QString &code)
{
    if (code == u"CNY") {
        return DisplayCurrency::Cny;
    }
    if (code == u"USD") {
        return DisplayCurrency::Usd;
    }
    return std::nullopt;
}

// "￥" or "$", as the tray text and the alerts write them.
inline QString currencySign(DisplayCurrency currency)
{
    return currency == DisplayCurrency::Cny ? QStringLiteral("￥") : QStringLiteral("$");
}
