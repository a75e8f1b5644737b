#include "presentation/TrendColors.h"

QColor TVXColor::colorWithHex(qint64 hex, double alpha)
{
    const double red = double((hex >> 16) & 0xFF) / 255.0;
    const double green = double((hex >> 8) & 0xFF) / 255.0;
    const double blue = double(hex & 0xFF) / 255.0;
    return QColor::fromRgbF(float(red), float(green), float(blue), float(qBound(0.0, alpha, 1.0)));
}
