#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

// A notification server that takes every call and never answers: a hung
// server, as seen from the caller. Serve it on a connection of its own.
class SilentNotifications : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    ~SilentNotifications() override;

    // Takes the well-known name on `connection`.
    bool serve(const QDBusConnection &connection);

    int callsTaken = 0;

public Q_SLOTS:
    QStringList GetCapabilities();
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon,
                const QString &summary, const QString &body, const QStringList &actions,
                const QVariantMap &hints, int expireTimeout);

private:
    QDBusConnection m_connection{QString()};
    bool m_serving = false;
};
