/*
 * Packs a QImage into the raw pixel structure that notifications carry and streams it over D-Bus;
 * registerType() must run before such a value is sent inside a variant.
 */
#include "notifications/NotificationImage.h"

#include <QDBusMetaType>

NotificationImage NotificationImage::fromImage(const QImage &image)
{
    NotificationImage result;
    if (image.isNull()) {
        return result;
    }
    // This format keeps the bytes in R, G, B, A order on any machine, which fits the field
    // defaults of 4 channels at 8 bits with alpha.
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    result.width = rgba.width();
    result.height = rgba.height();
    result.rowStride = int(rgba.bytesPerLine());
    // Copies the pixels, as `rgba` ends with this function.
    result.data = QByteArray(reinterpret_cast<const char *>(rgba.constBits()), rgba.sizeInBytes());
    return result;
}

void NotificationImage::registerType()
{
    static const bool done = [] {
        qDBusRegisterMetaType<NotificationImage>();
        return true;
    }();
    Q_UNUSED(done);
}

QDBusArgument &operator<<(QDBusArgument &argument, const NotificationImage &image)
{
    argument.beginStructure();
    // The order defines the D-Bus signature; operator>> must read in the same one.
    argument << image.width << image.height << image.rowStride << image.hasAlpha
             << image.bitsPerSample << image.channels << image.data;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, NotificationImage &image)
{
    argument.beginStructure();
    argument >> image.width >> image.height >> image.rowStride >> image.hasAlpha >>
        image.bitsPerSample >> image.channels >> image.data;
    argument.endStructure();
    return argument;
}
