#pragma once

#include "market/DisplayCurrency.h"
#include "market/PriceSeries.h"
#include "presentation/ChartThresholds.h"

#include <QList>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <QTimeZone>
#include <optional>

// The chart of one market over one range, as coordinates and texts: the
// price axis in the chosen currency, the time axis, the line, the alert
// thresholds, the last, high and low prices and the point under the mouse.
// The chart widget paints it; the tests read it without pixels.
class PriceChartLayout
{
public:
    struct Input
    {
        PriceSeries series;
        DisplayCurrency currency = DisplayCurrency::Cny;
        qint64 from = 0; // the span shown, unix seconds
        qint64 to = 0;
        int resolution = 0;
        QList<ChartThreshold> thresholds;
        QTimeZone zone = QTimeZone::systemTimeZone();
    };
    struct Tick
    {
        double at = 0; // y for a price, x for a time
        double value = 0;
        QString text;
    };
    // A threshold outside the price axis sits on its edge, pinned, with an
    // arrow that says which way it lies.
    struct ThresholdLine
    {
        double y = 0;
        ChartThreshold threshold;
        int pinned = 0; // 1 above the axis, -1 below, 0 on it
    };
    struct Point
    {
        qsizetype index = -1;
        qint64 time = 0;
        double price = 0;
        QPointF at;
    };

    // The price axis: from `low` to `high` in steps of `step`, a few ticks.
    struct Axis
    {
        double low = 0;
        double high = 0;
        double step = 0;
        int decimals = 0;
        QList<double> values;
    };

    PriceChartLayout() = default;
    PriceChartLayout(const Input &input, const QRectF &plot);

    // The price axis for `input`, whatever the plot's size: the known prices
    // and the thresholds near them (within the prices' own span again), padded
    // and rounded out to steps of 1, 2, 2.5 or 5 times a power of ten.
    static Axis axisFor(const Input &input);
    // A tick's text: as many decimals as the step needs.
    static QString priceText(double value, int decimals);

    bool isEmpty() const { return m_lines.isEmpty(); }
    const QRectF &plot() const { return m_plot; }
    const Axis &axis() const { return m_axis; }
    const QList<QPolygonF> &lines() const { return m_lines; }
    const QList<Tick> &priceTicks() const { return m_priceTicks; }
    const QList<Tick> &timeTicks() const { return m_timeTicks; }
    const QList<ThresholdLine> &thresholdLines() const { return m_thresholds; }
    // Of the known prices in the span; nothing for an empty chart.
    const std::optional<Point> &last() const { return m_last; }
    const std::optional<Point> &high() const { return m_high; }
    const std::optional<Point> &low() const { return m_low; }

    // The known point nearest in time to x (the mouse); nothing off the plot
    // or on an empty chart.
    std::optional<Point> pointNear(double x) const;
    // "01-03 14:20" (a day or more: the date too), in the chart's zone.
    QString timeText(qint64 time) const;

private:
    Point pointAt(qsizetype index) const;
    void layTimeTicks();

    Input m_input;
    QRectF m_plot;
    Axis m_axis;
    double m_yLow = 0;
    double m_yHigh = 0;
    QList<QPolygonF> m_lines;
    QList<Tick> m_priceTicks;
    QList<Tick> m_timeTicks;
    QList<ThresholdLine> m_thresholds;
    std::optional<Point> m_last;
    std::optional<Point> m_high;
    std::optional<Point> m_low;
};
