#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QRandomGenerator>
#include <QString>

// Makes ticker documents for every catalogue market: prices that start near
// where the design's nineteen traded (the markets added since beside them),
// then take one small random step per document, each value beside its
// previous reading. Same seed, same prices.
class TickerDocumentGenerator
{
public:
    static constexpr double kDefaultUsdToCny = 6.09;

    struct Market
    {
        QString key;
        QString exchange;
        QString symbol;
        double startUsd = 0;
        double startVolume = 0;
    };
    // In catalogue order.
    static const QList<Market> &markets();

    explicit TickerDocumentGenerator(quint32 seed, double usdToCny = kDefaultUsdToCny);

    double usdToCny() const { return m_usdToCny; }

    // Advances every market by one step; the previous step becomes "prev_".
    QJsonObject next(const QDateTime &now = QDateTime::currentDateTime());

    // Every market's last price in dollars now, in catalogue order; no step.
    QList<double> lastPrices() const;

private:
    struct Reading
    {
        double last = 0;
        double high = 0;
        double low = 0;
        double bid = 0;
        double ask = 0;
        double volume = 0;
    };
    struct State
    {
        Reading current;
        Reading previous;
    };

    Reading step(const Reading &from);
    double gaussian();
    QJsonObject price(double usd) const;

    QRandomGenerator m_random;
    double m_usdToCny;
    QList<State> m_states;
};
