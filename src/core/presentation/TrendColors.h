#pragma once

#include <QColor>

// Colours written as 0xRRGGBB; bits above 23 are ignored.
class TVXColor
{
public:
    TVXColor() = delete;

    static QColor colorWithHex(qint64 hex, double alpha);
    static QColor colorWithHex(qint64 hex) { return colorWithHex(hex, 1.0); }
};
