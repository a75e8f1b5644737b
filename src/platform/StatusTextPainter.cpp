/*
 * Draws short status text, either into a rectangle of a given painter or into square images for an
 * icon. For a square, layoutFor() chooses one line or two and the largest font that fits, then
 * squareImage() centres the lines and narrows those that are too wide. Both routes end in
 * paintLine(), which fills the glyph outlines over a halo chosen by the text colour's luminance.
 */
#include "platform/StatusTextPainter.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStringList>
#include <cmath>

namespace {
// The narrowest a line may be squeezed. With 15 pixels of room, a line up to about 19.2 wide still
// counts as fitting, since 19.2 * 0.78 is just under 15.
constexpr double MinSqueeze = 0.78;
constexpr double LineGap = 1.0;

double luminance(const QColor &color)
{
    auto channel = [](double c) {
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
           0.0722 * channel(color.blueF());
}

QFont iconFont(int pixelSize)
{
    // Used for measuring and for drawing alike, so that a size found by fittingSize() still fits
    // when squareImage() paints it.
    QFont font = QGuiApplication::font();
    font.setBold(true);
    font.setPixelSize(pixelSize);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

// Lines for a square: the whole text, or split after the sign and first half.
QStringList splitInTwo(const QString &text)
{
    // Rounds up, so an odd character goes to the first line: "-12.5" has 5 characters, the cut is
    // 3, and the lines are "-12" and ".5".
    const int cut = (int(text.size()) + 1) / 2;
    return {text.left(cut), text.mid(cut)};
}

struct Layout
{
    QStringList lines;
    int pixelSize = 0;
};

// Largest pixel size at which every line fits `side`, or 0.
int fittingSize(const QStringList &lines, int side)
{
    const double room = side - 1.0;
    // Counts down, so the first size that fits is the largest. Below 5 pixels it gives up, and the
    // 0 makes squareImage() return a transparent image.
    for (int size = side; size >= 5; --size) {
        const QFontMetricsF metrics(iconFont(size));
        double height = LineGap * double(lines.size() - 1);
        bool fits = true;
        for (const QString &line : lines) {
            const QRectF box = metrics.tightBoundingRect(line);
            height += box.height();
            if (box.width() * MinSqueeze > room)
                fits = false;
        }
        if (fits && height <= room)
            return size;
    }
    return 0;
}

Layout layoutFor(const QString &text, int side)
{
    Layout one{{text}, fittingSize({text}, side)};
    if (text.size() < 3)
        return one;
    Layout two{splitInTwo(text), 0};
    // With one line at 10 pixels, two lines need more than 13, so 14 wins and 13 does not.
    two.pixelSize = fittingSize(two.lines, side);
    // One line reads best; two only when the digits get much bigger.
    return two.pixelSize > one.pixelSize * 1.3 ? two : one;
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
        // The painter's horizontal scale also narrows the pen, so the width is divided by the
        // squeeze first: a 12 pixel font at 0.8 gets 2.0 / 0.8 = 2.5, which is 2.0 again across. A
        // font set in points reports a pixel size of -1 and gets the minimum of 1.5.
        QPen pen(halo, std::max(1.5, font.pixelSize() / 6.0) / squeeze);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.strokePath(path, pen);
    }
    // Filled after the stroke, because half the pen's width falls inside the outline and would
    // cover the text.
    painter.fillPath(path, color);
    painter.restore();
}
} // namespace

QColor StatusTextPainter::haloFor(const QColor &color)
{
    // Dark text gets a light halo and light text a dark one. Between the limits, as for pure red
    // at about 0.21, the invalid colour returned tells paintLine() to draw none.
    const double l = luminance(color);
    if (l < 0.18)
        return QColor(255, 255, 255, 200);
    if (l > 0.6)
        return QColor(0, 0, 0, 150);
    return {};
}

void StatusTextPainter::paint(QPainter &painter, const QRectF &rect, const QString &text,
                              const QColor &color, const QFont &font)
{
    const QFontMetricsF metrics(font);
    const double width = metrics.horizontalAdvance(text);
    // Centres the span from ascent to descent. With a height of 20, ascent 12 and descent 4 the
    // baseline is at 14, so the text reaches from 2 to 18.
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
    if (layout.pixelSize == 0 || text.isEmpty())
        return image;

    const QFont font = iconFont(layout.pixelSize);
    const QFontMetricsF metrics(font);
    QList<QRectF> boxes;
    double total = LineGap * double(layout.lines.size() - 1);
    for (const QString &line : layout.lines) {
        boxes.append(metrics.tightBoundingRect(line));
        total += boxes.last().height();
    }

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const double room = side - 1.0;
    double top = (side - total) / 2.0;
    for (qsizetype i = 0; i < layout.lines.size(); ++i) {
        const QRectF &box = boxes.at(i);
        const double squeeze = std::min(1.0, room / box.width());
        // The ink rarely starts exactly at the text origin; that offset is squeezed with the
        // glyphs, so it is scaled before it is taken off.
        const double left = (side - box.width() * squeeze) / 2.0 - box.left() * squeeze;
        paintLine(painter, QPointF(left, top - box.top()), layout.lines.at(i), color, font,
                  squeeze);
        top += box.height() + LineGap;
    }
    return image;
}

QIcon StatusTextPainter::squareIcon(const QString &text, const QColor &color)
{
    QIcon icon;
    // Each size is laid out afresh rather than scaled, so a small icon may use two lines where a
    // larger one uses one.
    for (int side : {16, 22, 24, 32, 44, 48, 64})
        icon.addPixmap(QPixmap::fromImage(squareImage(text, color, side)));
    return icon;
}
