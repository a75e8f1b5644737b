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

QColor tableAbsent()
{
    return QColor(QRgb(0x95A5A6));
}

QColor tableDimmed(const QColor &color)
{
    // A third of the way to the ground (#444444): still read, plainly not
    // like the others.
    const auto toGround = [](int channel) { return (channel * 2 + 0x44) / 3; };
    return QColor(toGround(color.red()), toGround(color.green()), toGround(color.blue()));
}

} // namespace TrendColors
