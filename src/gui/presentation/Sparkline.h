#pragma once

#include "market/DisplayCurrency.h"
#include "market/PriceSeries.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <optional>

// The trend column's drawing of one market, as coordinates: the last day's
// line between its own low (at the bottom of the cell) and high (at the
// top), broken at gaps, with the high and the low marked. The delegate only
// strokes it.
struct Sparkline
{
    // Seconds the line spans, ending at the reply's "to".
    static constexpr qint64 kSpan = 24 * 60 * 60;
    // Room kept free around the line for the marks.
    static constexpr double kInset = 2.5;
    static constexpr double kMarkRadius = 2.0;

    QList<QPolygonF> lines;
    std::optional<QPointF> high;
    std::optional<QPointF> low;

    bool isEmpty() const { return lines.isEmpty(); }

    // The last kSpan seconds before `to` of `series` in `currency`, in `cell`
    // (inset by kInset). `resolution` (seconds between points) tells gaps
    // from points. A series with no known price there has no line: an empty
    // cell. A flat series is a line across the middle with no marks.
    static Sparkline layout(const PriceSeries &series, DisplayCurrency currency, const QRectF &cell,
                            qint64 to, int resolution);

    // The line's colour: the row's trend (priceTrend: 1, -1 or 0) in the
    // table's colours.
    static QColor lineColor(int trend);
    // The marks: the high in the colour of a rise, the low in that of a fall,
    // each ringed in the table's ground so that it shows on a line of its
    // own colour.
    static QColor highColor();
    static QColor lowColor();
    static QColor ringColor();
};
