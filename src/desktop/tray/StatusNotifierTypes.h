#pragma once

#include <QByteArray>
#include <QDBusArgument>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QMetaType>
#include <QString>
#include <functional>

// One image of a StatusNotifierItem icon: ARGB32 pixels in network byte order.
struct SniIconPixmap
{
    int width = 0;
    int height = 0;
    QByteArray bytes;

    static SniIconPixmap fromImage(const QImage &image);
    bool operator==(const SniIconPixmap &) const = default;
};
using SniIconPixmapList = QList<SniIconPixmap>;

// The item's tool tip: icon name, icon images, title, description.
struct SniToolTip
{
    QString iconName;
    SniIconPixmapList pixmaps;
    QString title;
    QString description;

    bool operator==(const SniToolTip &) const = default;
};

Q_DECLARE_METATYPE(SniIconPixmap)
Q_DECLARE_METATYPE(SniToolTip)

QDBusArgument &operator<<(QDBusArgument &argument, const SniIconPixmap &pixmap);
const QDBusArgument &operator>>(const QDBusArgument &argument, SniIconPixmap &pixmap);
QDBusArgument &operator<<(QDBusArgument &argument, const SniToolTip &toolTip);
const QDBusArgument &operator>>(const QDBusArgument &argument, SniToolTip &toolTip);

namespace StatusNotifierTypes {
// Makes the types above known to QtDBus; safe to call more than once.
void registerTypes();
// The icon at the sizes panels ask for, each image passed through `touch`
// (when given) before it is packed.
SniIconPixmapList pixmapsFromIcon(const QIcon &icon,
                                  const std::function<void(QImage &)> &touch = {});
} // namespace StatusNotifierTypes
