#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QRectF>
#include <QString>

class QPainter;

// Draws the status text legibly on any panel. The logical colours stay as
// they are (black for an unchanged price); a colour too dark or too light for
// an unknown panel gets a thin halo of the opposite brightness.
class StatusTextPainter
{
public:
    StatusTextPainter() = delete;

    // Halo for `color`, or an invalid colour when it reads well without one.
    static QColor haloFor(const QColor &color);

    // Draws `text` centred in `rect`, in `font` and `color`, with its halo.
    static void paint(QPainter &painter, const QRectF &rect, const QString &text,
                      const QColor &color, const QFont &font);

    // The text fitted into a square of `side` device pixels: on one line, or
    // on two when that makes the digits much larger, squeezed a little
    // sideways when needed. For tray slots, which only take square icons.
    static QImage squareImage(const QString &text, const QColor &color, int side);
    // squareImage() at the sizes trays ask for.
    static QIcon squareIcon(const QString &text, const QColor &color);
};
