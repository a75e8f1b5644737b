#pragma once

#include "CommandOptions.h"
#include "market/DisplayCurrency.h"
#include "market/MarketQuote.h"
#include "market/PriceDecimals.h"
#include "refresh/Staleness.h"

#include <QColor>
#include <QJsonObject>
#include <QString>
#include <chrono>
#include <optional>

// What `status` says after one refresh, in each of its output formats: the
// status item's text and colour, and for bars a class (up, down, flat, stale,
// error) and a tool tip with the market, bid and ask, and the update time.
class StatusReport
{
public:
    enum class State
    {
        Up,
        Down,
        Flat,
        Stale, // the server says the market's values, or the rate of its yuan, are old
        Error  // the fetch failed, or the reply lacks the market or its price
    };

    // Null when there is no price to show.
    QString text;
    // The status item's own colour, as the tray would draw it.
    QColor color;
    State state = State::Flat;
    // The market key, null for none.
    QString market;
    // Lines in the user's language, prices with the text's decimals, not yet
    // escaped for any format.
    QString tooltip;
    // The failure, for a failed fetch.
    QString error;
    // Seconds, where the server gave an age.
    std::optional<double> age;
    // The currency shown, nothing when none is known.
    std::optional<DisplayCurrency> currency;

    // Values older than three refresh intervals are stale, but never before
    // two minutes: the server's own sources update that slowly.
    static std::chrono::seconds staleAfter(std::chrono::milliseconds refreshInterval)
    {
        return Staleness::staleAge(refreshInterval);
    }

    static StatusReport fromSnapshot(const TickerSnapshot &snapshot, const QString &marketKey,
                                     std::optional<DisplayCurrency> currency,
                                     std::chrono::seconds staleAfter,
                                     const PriceDecimals &decimals = {});
    static StatusReport fromFailure(const QString &description, const QString &marketKey,
                                    std::optional<DisplayCurrency> currency);

    static QString className(State state);
    // Dimmed, for values that cannot be trusted.
    static QColor staleColor();

    // What a bar shows: the text, or the sign and a dash after an error.
    QString barText() const;
    // One line each, newline included.
    QString render(CommandOptions::Format format, bool terminalColor) const;
    QString plainLine(bool terminalColor) const;
    // {"text", "color", "class", "market", ["age"], ["error"]}: "text" and
    // "color" as before the bar formats came.
    QJsonObject json() const;
    // {"text", "tooltip", "class"}, both texts escaped for Pango markup.
    QJsonObject waybar() const;
    QString polybarLine() const;
};
