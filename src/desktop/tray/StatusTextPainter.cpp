#include "tray/StatusTextPainter.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStringList>
#include <cmath>

namespace {
constexpr double MinSqueeze = 0.78;

double luminance(const QColor &color)
{
    auto channel = [](double c) {
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
           0.0722 * channel(color.blueF());
}

double lineGap(int side)
{
    return std::max(1.0, side / 16.0);
}

QFont iconFont(int pixelSize)
{
    QFont font = QGuiApplication::font();
    font.setBold(true);
    font.setPixelSize(pixelSize);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

struct Layout
{
    QStringList lines;
    QList<double> scales; // each line's font size relative to pixelSize
    int pixelSize = 0;

    QFont font(qsizetype line) const
    {
        return iconFont(std::max(5, int(std::lround(pixelSize * scales.at(line)))));
    }
};

// Largest pixel size at which every line of `layout` fits `side`, or 0.
int fittingSize(Layout layout, int side)
{
    const double room = side - 1.0;
    for (layout.pixelSize = side; layout.pixelSize >= 5; --layout.pixelSize) {
        double height = lineGap(side) * double(layout.lines.size() - 1);
        bool fits = true;
        for (qsizetype i = 0; i < layout.lines.size(); ++i) {
            const QRectF box = QFontMetricsF(layout.font(i)).tightBoundingRect(layout.lines.at(i));
            height += box.height();
            if (box.width() * MinSqueeze > room) {
                fits = false;
            }
        }
        if (fits && height <= room) {
            return layout.pixelSize;
        }
    }
    return 0;
}

// The whole text on one line, or a small currency sign above the number.
Layout layoutFor(const QString &text, int side)
{
    Layout one{{text}, {1.0}, 0};
    one.pixelSize = fittingSize(one, side);
    qsizetype signLength = 0;
    while (signLength < text.size() && !text.at(signLength).isDigit() &&
           text.at(signLength) != u'-') {
        ++signLength;
    }
    if (signLength == 0 || signLength == text.size() || text.size() < 3) {
        return one;
    }
    Layout two{{text.left(signLength), text.mid(signLength)}, {0.7, 1.0}, 0};
    two.pixelSize = fittingSize(two, side);
    // One line reads best; two only when the digits get much bigger.
    return two.pixelSize > one.pixelSize * 1.15 ? two : one;
}

void paintLine(QPainter &painter, const QPointF &baseline, const QString &text, const QColor &color,
               const QFont &font, double squeeze)
{
    QPainterPath path;
    path.addText(0, 0, font, text);
    painter.save();
    painter.translate(baseline);
    painter.scale(squeeze, 1.0);
    const QColor halo = StatusTextPainter::haloFor(color);
    if (halo.isValid()) {
        QPen pen(halo, std::max(1.4, font.pixelSize() / 9.0) / squeeze);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.strokePath(path, pen);
    }
    painter.fillPath(path, color);
    painter.restore();
}
} // namespace

QColor StatusTextPainter::haloFor(const QColor &color)
{
    const double l = luminance(color);
    if (l < 0.18) {
        return QColor(255, 255, 255, 200);
    }
    if (l > 0.6) {
        return QColor(0, 0, 0, 150);
    }
    return {};
}

void StatusTextPainter::paint(QPainter &painter, const QRectF &rect, const QString &text,
                              const QColor &color, const QFont &font)
{
    const QFontMetricsF metrics(font);
    const double width = metrics.horizontalAdvance(text);
    const QPointF baseline(rect.left() + (rect.width() - width) / 2.0,
                           rect.top() +
                               (rect.height() + metrics.ascent() - metrics.descent()) / 2.0);
    painter.setRenderHint(QPainter::Antialiasing);
    paintLine(painter, baseline, text, color, font, 1.0);
}

QImage StatusTextPainter::squareImage(const QString &text, const QColor &color, int side)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const Layout layout = layoutFor(text, side);
    if (layout.pixelSize == 0 || text.isEmpty()) {
        return image;
    }

    QList<QRectF> boxes;
    double total = lineGap(side) * double(layout.lines.size() - 1);
    for (qsizetype i = 0; i < layout.lines.size(); ++i) {
        boxes.append(QFontMetricsF(layout.font(i)).tightBoundingRect(layout.lines.at(i)));
        total += boxes.last().height();
    }

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const double room = side - 1.0;
    double top = (side - total) / 2.0;
    for (qsizetype i = 0; i < layout.lines.size(); ++i) {
        const QRectF &box = boxes.at(i);
        const double squeeze = std::min(1.0, room / box.width());
        const double left = (side - box.width() * squeeze) / 2.0 - box.left() * squeeze;
        paintLine(painter, QPointF(left, top - box.top()), layout.lines.at(i), color,
                  layout.font(i), squeeze);
        top += box.height() + lineGap(side);
    }
    return image;
}

QIcon StatusTextPainter::squareIcon(const QString &text, const QColor &color)
{
    QIcon icon;
    for (int side : {16, 22, 24, 32, 44, 48, 64}) {
        icon.addPixmap(QPixmap::fromImage(squareImage(text, color, side)));
    }
    return icon;
}
