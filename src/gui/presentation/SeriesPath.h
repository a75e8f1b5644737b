#pragma once

#include "market/DisplayCurrency.h"
#include "market/PriceSeries.h"

#include <QList>
#include <QPolygonF>
#include <QRectF>
#include <QtGlobal>

// A price series laid out in a rectangle: time from left to right over a
// span, price from bottom to top over a range. Shared by the sparkline and
// the chart; no pixels, only coordinates.
namespace SeriesPath {

// The prices of one currency: NaN where the series has none.
const QList<double> &prices(const PriceSeries &series, DisplayCurrency currency);

// The known prices within [from, to]: the lowest and highest with their
// indices (the first of equal ones), and the last.
struct Extremes
{
    qsizetype lowIndex = -1;
    qsizetype highIndex = -1;
    qsizetype lastIndex = -1;
    double low = 0;
    double high = 0;

    bool isEmpty() const { return lastIndex < 0; }
};
Extremes extremes(const PriceSeries &series, DisplayCurrency currency, qint64 from, qint64 to);

// Where a time and a price go in `rect` (for low == high, the middle).
struct Scale
{
    QRectF rect;
    qint64 from = 0;
    qint64 to = 0;
    double low = 0;
    double high = 0;

    double x(qint64 time) const;
    double y(double price) const;
    // The time at x, within [from, to].
    qint64 timeAt(double x) const;
};

// The line through the known prices within [from, to], broken where a price
// is unknown and where two points are more than `gap` seconds apart (the
// server had none between them). Where many points fall on one column of
// `pixel` width, only the lowest and highest of them are kept, in their
// order: the drawn line is the same and costs a few hundred points, not
// thousands.
QList<QPolygonF> trace(const PriceSeries &series, DisplayCurrency currency, const Scale &scale,
                       qint64 gap, double pixel = 1.0);

// The seconds past which two points count as a gap for a resolution: three
// missed points; without a resolution, none.
qint64 gapFor(int resolution);

} // namespace SeriesPath
