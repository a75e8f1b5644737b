#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QtGlobal>

// A market's price history as the ticker server's /history sends it: times
// (unix seconds, oldest first) and the price at each in both currencies, NaN
// where that currency was not known.
struct PriceSeries
{
    QList<qint64> times;
    QList<double> usd;
    QList<double> cny;

    qsizetype size() const { return times.size(); }
    bool isEmpty() const { return times.isEmpty(); }
};

// One answer of /history: its span and resolution, and a series per market asked for.
struct PriceHistoryReply
{
    QString range;   // "24h", "7d" or "30d"
    qint64 from = 0; // the span, unix seconds
    qint64 to = 0;
    int resolution = 0; // seconds between points at most, gaps aside
    QMap<QString, PriceSeries> markets;
};
