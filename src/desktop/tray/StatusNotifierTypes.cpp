#include "tray/StatusNotifierTypes.h"

#include <QDBusMetaType>
#include <QPixmap>
#include <QtEndian>
#include <algorithm>

SniIconPixmap SniIconPixmap::fromImage(const QImage &image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    SniIconPixmap pixmap;
    pixmap.width = argb.width();
    pixmap.height = argb.height();
    pixmap.bytes.resize(qsizetype(argb.width()) * argb.height() * 4);
    auto *out = reinterpret_cast<uchar *>(pixmap.bytes.data());
    for (int y = 0; y < argb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            qToBigEndian<quint32>(line[x], out);
            out += 4;
        }
    }
    return pixmap;
}

QDBusArgument &operator<<(QDBusArgument &argument, const SniIconPixmap &pixmap)
{
    argument.beginStructure();
    argument << pixmap.width << pixmap.height << pixmap.bytes;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, SniIconPixmap &pixmap)
{
    argument.beginStructure();
    argument >> pixmap.width >> pixmap.height >> pixmap.bytes;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const SniToolTip &toolTip)
{
    argument.beginStructure();
    argument << toolTip.iconName << toolTip.pixmaps << toolTip.title << toolTip.description;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, SniToolTip &toolTip)
{
    argument.beginStructure();
    argument >> toolTip.iconName >> toolTip.pixmaps >> toolTip.title >> toolTip.description;
    argument.endStructure();
    return argument;
}

void StatusNotifierTypes::registerTypes()
{
    static const bool done = [] {
        qDBusRegisterMetaType<SniIconPixmap>();
        qDBusRegisterMetaType<SniIconPixmapList>();
        qDBusRegisterMetaType<SniToolTip>();
        return true;
    }();
    Q_UNUSED(done);
}

SniIconPixmapList StatusNotifierTypes::pixmapsFromIcon(const QIcon &icon,
                                                       const std::function<void(QImage &)> &touch)
{
    SniIconPixmapList list;
    if (icon.isNull()) {
        return list;
    }
    for (int side : {16, 22, 24, 32, 44, 48, 64}) {
        QImage image = icon.pixmap(QSize(side, side), 1.0).toImage();
        const bool known = std::any_of(list.cbegin(), list.cend(), [&](const SniIconPixmap &p) {
            return p.width == image.width() && p.height == image.height();
        });
        if (!image.isNull() && !known) {
            if (touch) {
                image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
                touch(image);
            }
            list.append(SniIconPixmap::fromImage(image));
        }
    }
    return list;
}
