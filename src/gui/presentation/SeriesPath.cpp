#include "presentation/SeriesPath.h"

#include <cmath>
#include <limits>

namespace SeriesPath {

const QList<double> &prices(const PriceSeries &series, DisplayCurrency currency)
{
    return currency == DisplayCurrency::Cny ? series.cny : series.usd;
}

Extremes extremes(const PriceSeries &series, DisplayCurrency currency, qint64 from, qint64 to)
{
    Extremes found;
    const QList<double> &values = prices(series, currency);
    const qsizetype count = qMin(series.times.size(), values.size());
    for (qsizetype i = 0; i < count; ++i) {
        const qint64 time = series.times.at(i);
        const double value = values.at(i);
        if (time < from || time > to || !std::isfinite(value)) {
            continue;
        }
        if (found.isEmpty() || value < found.low) {
            found.low = value;
            found.lowIndex = i;
        }
        if (found.isEmpty() || value > found.high) {
            found.high = value;
            found.highIndex = i;
        }
        found.lastIndex = i;
    }
    return found;
}

double Scale::x(qint64 time) const
{
    if (to <= from) {
        return rect.right();
    }
    return rect.left() + rect.width() * double(time - from) / double(to - from);
}

double Scale::y(double price) const
{
    if (!(high > low)) {
        return rect.center().y();
    }
    return rect.bottom() - rect.height() * (price - low) / (high - low);
}

qint64 Scale::timeAt(double at) const
{
    if (rect.width() <= 0 || to <= from) {
        return to;
    }
    const double share = qBound(0.0, (at - rect.left()) / rect.width(), 1.0);
    return from + qint64(std::llround(share * double(to - from)));
}

qint64 gapFor(int resolution)
{
    return resolution > 0 ? qint64(resolution) * 3 : std::numeric_limits<qint64>::max();
}

namespace {

// The points of one pixel column while it fills: the first one, the lowest,
// the highest and the last, of which the line needs the lowest and highest
// in their order, plus the first and last where the column joins others.
class Column
{
public:
    bool isOpen() const { return m_count > 0; }
    qint64 index() const { return m_index; }

    void start(qint64 column, const QPointF &point)
    {
        m_index = column;
        m_first = m_low = m_high = m_last = point;
        m_lowOrder = m_highOrder = 0;
        m_count = 1;
    }

    void add(const QPointF &point)
    {
        // Screen y grows downwards: the lowest price has the largest y.
        if (point.y() > m_low.y()) {
            m_low = point;
            m_lowOrder = m_count;
        }
        if (point.y() < m_high.y()) {
            m_high = point;
            m_highOrder = m_count;
        }
        m_last = point;
        ++m_count;
    }

    void flushInto(QPolygonF &line)
    {
        line.append(m_first);
        if (m_count > 1) {
            const bool lowFirst = m_lowOrder <= m_highOrder;
            const QPointF &a = lowFirst ? m_low : m_high;
            const QPointF &b = lowFirst ? m_high : m_low;
            if (a != line.constLast()) {
                line.append(a);
            }
            if (b != line.constLast()) {
                line.append(b);
            }
            if (m_last != line.constLast()) {
                line.append(m_last);
            }
        }
        m_count = 0;
    }

private:
    qint64 m_index = 0;
    QPointF m_first, m_low, m_high, m_last;
    int m_lowOrder = 0;
    int m_highOrder = 0;
    int m_count = 0;
};

} // namespace

QList<QPolygonF> trace(const PriceSeries &series, DisplayCurrency currency, const Scale &scale,
                       qint64 gap, double pixel)
{
    QList<QPolygonF> lines;
    const QList<double> &values = prices(series, currency);
    const qsizetype count = qMin(series.times.size(), values.size());
    const double width = pixel > 0 ? pixel : 1.0;
    // x and y as one multiplication each, the divisions made once.
    const bool spans = scale.to > scale.from;
    const double xPerSecond = spans ? scale.rect.width() / double(scale.to - scale.from) : 0;
    const double xStart = spans ? scale.rect.left() : scale.rect.right();
    const bool rises = scale.high > scale.low;
    const double yPerPrice = rises ? scale.rect.height() / (scale.high - scale.low) : 0;
    const double yStart = rises ? scale.rect.bottom() : scale.rect.center().y();
    const double perColumn = 1.0 / width;
    QPolygonF line;
    // Two to four points a column at most.
    line.reserve(qMin<qsizetype>(count, qsizetype(scale.rect.width() * perColumn * 4) + 4));
    Column column;
    qint64 previousTime = 0;
    bool hasPrevious = false;
    const auto close = [&] {
        if (column.isOpen()) {
            column.flushInto(line);
        }
        if (!line.isEmpty()) {
            lines.append(line);
            line.clear();
        }
    };
    for (qsizetype i = 0; i < count; ++i) {
        const qint64 time = series.times.at(i);
        if (time < scale.from || time > scale.to) {
            continue;
        }
        const double value = values.at(i);
        if (!std::isfinite(value)) {
            close();
            hasPrevious = false;
            continue;
        }
        if (hasPrevious && time - previousTime > gap) {
            close();
        }
        previousTime = time;
        hasPrevious = true;
        const double x = xStart + xPerSecond * double(time - scale.from);
        const QPointF point(x, yStart - yPerPrice * (value - scale.low));
        const auto index = qint64(std::floor((x - scale.rect.left()) * perColumn));
        if (column.isOpen() && column.index() == index) {
            column.add(point);
            continue;
        }
        if (column.isOpen()) {
            column.flushInto(line);
        }
        column.start(index, point);
    }
    close();
    return lines;
}

} // namespace SeriesPath
