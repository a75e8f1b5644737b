#pragma once

#include "market/DisplayCurrency.h"
#include "market/FetchError.h"
#include "market/MarketQuote.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

// What the footer says under the market table besides the update time: why
// the table shows no numbers (the server cannot be reached, it serves none
// of the markets chosen, no USD/CNY rate is known yet), and in yuan the rate
// the prices are made with. Where a server sends neither a rate nor numbers
// missing (the design's own), it says nothing.
class TableFooter
{
    Q_DECLARE_TR_FUNCTIONS(TableFooter)

public:
    enum class Reason
    {
        None,
        // The last fetch failed, and no number is shown.
        Unreachable,
        // The server answered without any of the markets chosen.
        NoMarkets,
        // Yuan chosen, and the server knows no USD/CNY rate yet.
        NoRate,
        // It sends the markets chosen, but no last price in the currency.
        NoPrices,
    };

    struct Input
    {
        // The last snapshot; `answered` false before the first.
        TickerSnapshot snapshot;
        bool answered = false;
        // Why the last fetch failed, while none has succeeded since.
        std::optional<FetchError> failure;
        // The server as the user reads it (serverAddress()).
        QString server;
        // The markets of the table, in any order.
        QStringList marketKeys;
        DisplayCurrency currency = DisplayCurrency::Usd;
    };

    static TableFooter of(const Input &input);

    // A base URL as the footer names it: no user name or password.
    static QString serverAddress(const QUrl &baseUrl);
    // "汇率 7.12 · 2026-12-18", with "(已过期)" for a stale rate; the
    // rate to two places, the date as the server sent it.
    static QString rateText(const UsdCnyRate &rate);
    // "unreachable", "no-markets", "no-rate", "no-prices"; null for None.
    static QString code(Reason reason);

    Reason reason = Reason::None;
    // One line; null for None.
    QString reasonText;
    // In yuan, where prices are shown at a known rate: rateText() of it.
    QString rateLine;
    // That rate, for the outputs that carry it as data.
    std::optional<UsdCnyRate> rate;

    // The lines under the table, in order: the reason; under a server that
    // cannot be reached, `startHint` (how to start one, where the caller
    // knows); the rate. Empty when there is nothing to say.
    QStringList lines(const QString &startHint = {}) const;
};
