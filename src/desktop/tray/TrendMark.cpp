#include "tray/TrendMark.h"

#include "presentation/TrendColors.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>

std::optional<int> TrendMark::trendOf(const QColor &statusColor)
{
    if (!statusColor.isValid()) {
        return 0;
    }
    const QRgb rgb = statusColor.rgb();
    if (rgb == TrendColors::statusRise().rgb()) {
        return 1;
    }
    if (rgb == TrendColors::fall().rgb()) {
        return -1;
    }
    if (rgb == qRgb(255, 255, 255)) {
        return std::nullopt;
    }
    return 0;
}

void TrendMark::paint(QImage &image, int trend)
{
    const int side = std::min(image.width(), image.height());
    if (trend == 0 || side < 8) {
        return;
    }
    // Half the icon wide: large enough to tell up from down at 16 px.
    const double size = side * 0.5;
    const double right = image.width() - 0.5;
    const double bottom = image.height() - 0.5;
    const double left = right - size;
    const double top = bottom - size * 0.8;
    QPolygonF triangle;
    if (trend > 0) {
        triangle << QPointF(left, bottom) << QPointF(right, bottom)
                 << QPointF((left + right) / 2, top);
    } else {
        triangle << QPointF(left, top) << QPointF(right, top)
                 << QPointF((left + right) / 2, bottom);
    }
    QPainterPath path;
    path.addPolygon(triangle);
    path.closeSubpath();

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen edge(QColor(255, 255, 255, 230), std::max(1.0, side / 22.0));
    edge.setJoinStyle(Qt::RoundJoin);
    painter.strokePath(path, edge);
    painter.fillPath(path, trend > 0 ? TrendColors::statusRise() : TrendColors::fall());
}
