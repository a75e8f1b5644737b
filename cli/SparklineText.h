#pragma once

#include "market/PriceSeries.h"

#include <QString>

// A price series as a line of block characters, "▁▂▃▅▇": the span from
// `from` to `to` cut into `width` equal steps, each drawn at the height of
// its last price between the lowest and the highest of them; a step without
// a price (before the history begins, a source's failure) is a space.
namespace SparklineText {

// One character per step, on eight levels; a flat line sits in the middle.
QString render(const QList<qint64> &times, const QList<double> &prices, qint64 from, qint64 to,
               int width);

// 1 the last step is above the first, -1 below, 0 neither (or too few).
int trend(const QList<qint64> &times, const QList<double> &prices);

} // namespace SparklineText
