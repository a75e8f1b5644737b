#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>

// The US dollar's rate in yuan from an ECB reference-rate service in the
// Frankfurter form: GET /v1/latest?base=USD&symbols=CNY gives
// {"base": "USD", "date": "2026-12-17", "rates": {"CNY": 7.1}}.
class FrankfurterRateSource
{
public:
    struct Rate
    {
        double usdToCny = 0;
        QString date; // the business day the rate is of, as sent
    };
    struct Outcome
    {
        std::optional<Rate> rate;
        QString error;
    };

    static QString name() { return QStringLiteral("rates"); }
    static QUrl defaultBaseUrl() { return QUrl(QStringLiteral("https://api.frankfurter.dev/")); }
    static QString path() { return QStringLiteral("v1/latest?base=USD&symbols=CNY"); }

    // Yuan to the dollar has been between 1.5 and 8.7 since 1980; a rate
    // outside these bounds is a reply gone wrong, not a rate.
    static constexpr double kLeastRate = 1;
    static constexpr double kMostRate = 100;

    static Outcome decode(const QByteArray &body);
    // The service's own words in an error reply ({"message": ...}); empty
    // when the body is none.
    static QString errorText(const QByteArray &body);
};
