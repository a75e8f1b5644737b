#pragma once

#include "market/PriceSeries.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <cmath>

// History documents and series for the tests, in the server's form.
namespace HistoryFixtures {

// A series of `count` points `step` seconds apart ending at `end`, its
// dollar prices `first`, `first + rise`, ..., the yuan ones six times them.
inline PriceSeries line(qint64 end, int count, int step, double first, double rise)
{
    PriceSeries series;
    for (int i = 0; i < count; ++i) {
        series.times.append(end - qint64(count - 1 - i) * step);
        series.usd.append(first + rise * i);
        series.cny.append((first + rise * i) * 6);
    }
    return series;
}

inline QJsonArray pricesOf(const QList<double> &prices)
{
    QJsonArray array;
    for (const double price : prices) {
        array.append(std::isfinite(price) ? QJsonValue(price) : QJsonValue());
    }
    return array;
}

// GET /history's answer for these series (NaN as null).
inline QByteArray document(const QMap<QString, PriceSeries> &markets, qint64 to,
                           const QString &range = QStringLiteral("24h"), int resolution = 10)
{
    QJsonObject byMarket;
    for (auto it = markets.cbegin(); it != markets.cend(); ++it) {
        QJsonArray times;
        for (const qint64 time : it->times) {
            times.append(time);
        }
        byMarket.insert(it.key(), QJsonObject{{QStringLiteral("time"), times},
                                              {QStringLiteral("usd"), pricesOf(it->usd)},
                                              {QStringLiteral("cny"), pricesOf(it->cny)}});
    }
    const qint64 span = range == u"30d" ? 30 * 86400 : range == u"7d" ? 7 * 86400 : 86400;
    return QJsonDocument(QJsonObject{{QStringLiteral("range"), range},
                                     {QStringLiteral("from"), to - span},
                                     {QStringLiteral("to"), to},
                                     {QStringLiteral("resolution"), resolution},
                                     {QStringLiteral("markets"), byMarket}})
        .toJson(QJsonDocument::Compact);
}

} // namespace HistoryFixtures
