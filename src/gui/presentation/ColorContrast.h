#pragma once

#include <QColor>

// Relative luminance and contrast ratio as the WCAG define them, for picking
// a legible colour on a given background and for checking one.
class ColorContrast
{
public:
    ColorContrast() = delete;

    // 0 for black, 1 for white; alpha is ignored.
    static double luminance(const QColor &color);
    // From 1 (the same luminance) to 21 (black on white).
    static double ratio(const QColor &a, const QColor &b);
    // Black or white, whichever reads better on `background`.
    static QColor readableOn(const QColor &background);
    // `background`, darkened under a light `foreground` (lightened under a
    // dark one) in its own hue until the two reach `minimum`; unchanged when
    // they do already or `foreground` is invalid.
    static QColor withContrast(const QColor &background, const QColor &foreground, double minimum);

private:
    static QColor searchContrast(const QColor &background, const QColor &foreground,
                                 double minimum);
};
