#include "presentation/TrendColors.h"

namespace TrendColors {

QColor tableRise()
{
    return QColor(QRgb(0x2ECC71));
}

QColor statusRise()
{
    return QColor(QRgb(0x16A085));
}

QColor fall()
{
    return QColor(QRgb(0xE74C3C));
}

QColor tableFlat()
{
    return QColor(QRgb(0xFFFFFF));
}

QColor statusFlat()
{
    return QColor(QRgb(0x000000));
}

QColor table(int trend)
{
    return trend > 0 ? tableRise() : trend < 0 ? fall() : tableFlat();
}

QColor status(int trend)
{
    return trend > 0 ? statusRise() : trend < 0 ? fall() : statusFlat();
}

} // namespace TrendColors
