#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QRectF>
#include <QString>

class QPainter;

// How a square status icon among icons of ours side by side is drawn.
struct SquareTextStyle
{
    // The text whose fitted size every icon takes (the longest of them), so
    // that all show one size; null: the icon's own text.
    QString guide;
    // Leaves both side edges free, so neighbours' digits do not run together.
    bool gap = false;
};

// Draws the status text legibly on any panel. A colour too dark or too light
// for an unknown panel gets a thin halo of the opposite brightness.
//
// A refresh repaints a few characters only, so the outlines of each character
// are made once and reused, and the fitted size of a square icon is kept per
// shape of the text (sign, number of digits) and side: no text is shaped or
// measured again while the price only moves.
class StatusTextPainter
{
public:
    StatusTextPainter() = delete;

    // Halo for `color`, or an invalid colour when it reads well without one.
    static QColor haloFor(const QColor &color);

    // Draws `text` centred in `rect`, in `font` and `color`, with its halo.
    static void paint(QPainter &painter, const QRectF &rect, const QString &text,
                      const QColor &color, const QFont &font);

    // Draws `text` fitted into `square`: the number as large as it fits, on
    // one line with its currency sign, or under a smaller sign, or alone when
    // the sign would be too small to read; its decimals are left out where
    // they would make the digits too small (the tool tip still says both).
    static void paintSquare(QPainter &painter, const QRect &square, const QString &text,
                            const QColor &color, const SquareTextStyle &style = {});
    // paintSquare() into a new transparent image of `side` device pixels.
    static QImage squareImage(const QString &text, const QColor &color, int side,
                              const SquareTextStyle &style = {});

    // Digits whose ink is shorter than this (device pixels) are too small to read.
    static constexpr double kMinDigitInk = 10.0;

    // Width of `text` as paint() draws it in `font`, from the kept advances:
    // no shaping at every refresh.
    static double advance(const QString &text, const QFont &font);

    // The characters drawn for `text`: the full-width yuan sign becomes the
    // plain one (the same sign) when the icon font has it, so that drawing
    // the price needs no CJK face.
    static QString drawnText(const QString &text, const QFont &font);
};
