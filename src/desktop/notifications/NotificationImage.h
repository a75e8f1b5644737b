#pragma once

#include <QByteArray>
#include <QDBusArgument>
#include <QImage>
#include <QMetaType>

// A picture that travels inside a desktop notification (the "image-data"
// hint): RGBA bytes, so that no icon needs to be installed for it to show.
struct NotificationImage
{
    int width = 0;
    int height = 0;
    int rowStride = 0;
    bool hasAlpha = true;
    int bitsPerSample = 8;
    int channels = 4;
    QByteArray data;

    static NotificationImage fromImage(const QImage &image);
    bool isNull() const { return data.isEmpty(); }

    // Makes the type known to QtDBus; safe to call more than once.
    static void registerType();
};

Q_DECLARE_METATYPE(NotificationImage)

QDBusArgument &operator<<(QDBusArgument &argument, const NotificationImage &image);
const QDBusArgument &operator>>(const QDBusArgument &argument, NotificationImage &image);
