#include "presentation/PriceChartLayout.h"

#include "presentation/SeriesPath.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>

namespace {

constexpr int kPriceSteps = 4;
constexpr qint64 kHour = 60 * 60;
constexpr qint64 kDay = 24 * kHour;

// 1, 2, 2.5 or 5 times a power of ten, at least `raw`.
double niceStep(double raw, int *decimals)
{
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double share = raw / magnitude;
    double factor = 10;
    for (const double candidate : {1.0, 2.0, 2.5, 5.0}) {
        if (share <= candidate * (1 + 1e-9)) {
            factor = candidate;
            break;
        }
    }
    const double step = factor * magnitude;
    const int places = int(-std::floor(std::log10(step) + 1e-9));
    *decimals = std::max(0, places + (factor == 2.5 ? 1 : 0));
    return step;
}

SeriesPath::Scale scaleOf(const PriceChartLayout::Input &input, const QRectF &plot,
                          const PriceChartLayout::Axis &axis)
{
    return {plot, input.from, input.to, axis.low, axis.high};
}

} // namespace

PriceChartLayout::Axis PriceChartLayout::axisFor(const Input &input)
{
    const SeriesPath::Extremes known =
        SeriesPath::extremes(input.series, input.currency, input.from, input.to);
    double low = 0;
    double high = 0;
    if (!known.isEmpty()) {
        low = known.low;
        high = known.high;
        const double near = std::max(high - low, std::abs(high) * 0.01);
        for (const ChartThreshold &threshold : input.thresholds) {
            if (threshold.price >= low - near && threshold.price <= high + near) {
                low = std::min(low, threshold.price);
                high = std::max(high, threshold.price);
            }
        }
    } else if (!input.thresholds.isEmpty()) {
        low = high = input.thresholds.first().price;
        for (const ChartThreshold &threshold : input.thresholds) {
            low = std::min(low, threshold.price);
            high = std::max(high, threshold.price);
        }
    }
    const double pad = high > low ? (high - low) * 0.05 : std::max(std::abs(high) * 0.005, 0.5);
    low -= pad;
    high += pad;
    Axis axis;
    axis.step = niceStep((high - low) / kPriceSteps, &axis.decimals);
    axis.low = std::floor(low / axis.step) * axis.step;
    axis.high = std::ceil(high / axis.step) * axis.step;
    const auto steps = qsizetype(std::llround((axis.high - axis.low) / axis.step));
    for (qsizetype i = 0; i <= steps; ++i) {
        axis.values.append(axis.low + double(i) * axis.step);
    }
    return axis;
}

QString PriceChartLayout::priceText(double value, int decimals)
{
    // -0 shows as 0.
    return QString::number(value == 0 ? 0.0 : value, 'f', decimals);
}

PriceChartLayout::PriceChartLayout(const Input &input, const QRectF &plot)
    : m_input(input)
    , m_plot(plot)
    , m_axis(axisFor(input))
{
    const SeriesPath::Scale scale = scaleOf(m_input, m_plot, m_axis);
    m_lines = SeriesPath::trace(m_input.series, m_input.currency, scale,
                                SeriesPath::gapFor(m_input.resolution));
    for (const double value : std::as_const(m_axis.values)) {
        m_priceTicks.append({scale.y(value), value, priceText(value, m_axis.decimals)});
    }
    for (const ChartThreshold &threshold : std::as_const(m_input.thresholds)) {
        ThresholdLine line{scale.y(threshold.price), threshold, 0};
        if (threshold.price > m_axis.high) {
            line.y = m_plot.top();
            line.pinned = 1;
        } else if (threshold.price < m_axis.low) {
            line.y = m_plot.bottom();
            line.pinned = -1;
        }
        m_thresholds.append(line);
    }
    const SeriesPath::Extremes known =
        SeriesPath::extremes(m_input.series, m_input.currency, m_input.from, m_input.to);
    if (!known.isEmpty()) {
        m_last = pointAt(known.lastIndex);
        m_high = pointAt(known.highIndex);
        m_low = pointAt(known.lowIndex);
    }
    layTimeTicks();
}

PriceChartLayout::Point PriceChartLayout::pointAt(qsizetype index) const
{
    const SeriesPath::Scale scale = scaleOf(m_input, m_plot, m_axis);
    const qint64 time = m_input.series.times.at(index);
    const double price = SeriesPath::prices(m_input.series, m_input.currency).at(index);
    return {index, time, price, QPointF(scale.x(time), scale.y(price))};
}

void PriceChartLayout::layTimeTicks()
{
    const qint64 span = m_input.to - m_input.from;
    if (span <= 0) {
        return;
    }
    const SeriesPath::Scale scale = scaleOf(m_input, m_plot, m_axis);
    const auto add = [&](const QDateTime &at, const QString &format) {
        const qint64 time = at.toSecsSinceEpoch();
        m_timeTicks.append({scale.x(time), double(time), at.toString(format)});
    };
    QDateTime at = QDateTime::fromSecsSinceEpoch(m_input.from, m_input.zone);
    if (span <= 2 * kDay) {
        // Every three hours of the clock.
        at = QDateTime(at.date(), QTime(at.time().hour(), 0), m_input.zone);
        while (at.toSecsSinceEpoch() < m_input.from || at.time().hour() % 3 != 0) {
            at = at.addSecs(kHour);
        }
        for (; at.toSecsSinceEpoch() <= m_input.to; at = at.addSecs(3 * kHour)) {
            add(at, QStringLiteral("HH:mm"));
        }
        return;
    }
    // Midnights: each one up to ten days, else every fifth (the same ones at
    // every redraw).
    const int every = span <= 10 * kDay ? 1 : 5;
    QDate day = at.date();
    for (;; day = day.addDays(1)) {
        const QDateTime midnight = day.startOfDay(m_input.zone);
        if (midnight.toSecsSinceEpoch() >= m_input.from && day.toJulianDay() % every == 0) {
            break;
        }
    }
    for (;; day = day.addDays(every)) {
        const QDateTime midnight = day.startOfDay(m_input.zone);
        if (midnight.toSecsSinceEpoch() > m_input.to) {
            break;
        }
        add(midnight, QStringLiteral("MM-dd"));
    }
}

std::optional<PriceChartLayout::Point> PriceChartLayout::pointNear(double x) const
{
    if (isEmpty() || x < m_plot.left() || x > m_plot.right()) {
        return std::nullopt;
    }
    const SeriesPath::Scale scale = scaleOf(m_input, m_plot, m_axis);
    const qint64 time = scale.timeAt(x);
    const QList<qint64> &times = m_input.series.times;
    const QList<double> &prices = SeriesPath::prices(m_input.series, m_input.currency);
    const auto known = [&](qsizetype i) {
        return i >= 0 && i < times.size() && i < prices.size() && std::isfinite(prices.at(i)) &&
               times.at(i) >= m_input.from && times.at(i) <= m_input.to;
    };
    // The first point at or after the time, then outwards both ways to the
    // nearest one with a price.
    const qsizetype after = std::lower_bound(times.cbegin(), times.cend(), time) - times.cbegin();
    qsizetype right = after;
    while (right < times.size() && !known(right)) {
        ++right;
    }
    qsizetype left = after - 1;
    while (left >= 0 && !known(left)) {
        --left;
    }
    const bool hasRight = known(right);
    const bool hasLeft = known(left);
    if (!hasLeft && !hasRight) {
        return std::nullopt;
    }
    if (!hasLeft || (hasRight && times.at(right) - time <= time - times.at(left))) {
        return pointAt(right);
    }
    return pointAt(left);
}

QString PriceChartLayout::timeText(qint64 time) const
{
    const QDateTime at = QDateTime::fromSecsSinceEpoch(time, m_input.zone);
    const bool seconds = m_input.resolution > 0 && m_input.resolution < 60;
    return at.toString(seconds ? QStringLiteral("MM-dd HH:mm:ss") : QStringLiteral("MM-dd HH:mm"));
}
