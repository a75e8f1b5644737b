#include "presentation/Sparkline.h"

#include "presentation/SeriesPath.h"
#include "presentation/TrendColors.h"

Sparkline Sparkline::layout(const PriceSeries &series, DisplayCurrency currency, const QRectF &cell,
                            qint64 to, int resolution)
{
    Sparkline sparkline;
    const qint64 from = to - kSpan;
    const SeriesPath::Extremes range = SeriesPath::extremes(series, currency, from, to);
    const QRectF rect = cell.adjusted(kInset, kInset, -kInset, -kInset);
    if (range.isEmpty() || rect.width() <= 0 || rect.height() <= 0) {
        return sparkline;
    }
    SeriesPath::Scale scale{rect, from, to, range.low, range.high};
    sparkline.lines = SeriesPath::trace(series, currency, scale, SeriesPath::gapFor(resolution));
    if (range.high > range.low) {
        const QList<double> &prices = SeriesPath::prices(series, currency);
        sparkline.high =
            QPointF(scale.x(series.times.at(range.highIndex)), scale.y(prices.at(range.highIndex)));
        sparkline.low =
            QPointF(scale.x(series.times.at(range.lowIndex)), scale.y(prices.at(range.lowIndex)));
    }
    return sparkline;
}

QColor Sparkline::lineColor(int trend)
{
    return TrendColors::table(trend);
}

QColor Sparkline::highColor()
{
    return TrendColors::tableRise();
}

QColor Sparkline::lowColor()
{
    return TrendColors::fall();
}

QColor Sparkline::ringColor()
{
    // The popover's ground.
    return QColor(QRgb(0x444444));
}
