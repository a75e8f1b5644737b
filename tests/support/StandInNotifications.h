#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

// A freedesktop notification server that records what it is asked. Serve it
// on a connection of its own, registered before the code under test calls.
class StandInNotifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Call
    {
        QString appName;
        uint replacesId = 0;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout = 0;
    };

    explicit StandInNotifications(const QStringList &capabilities = {"body", "body-markup"});
    ~StandInNotifications() override;

    // Takes the well-known name on `connection`.
    bool serve(const QDBusConnection &connection);
    void stop();

    QStringList capabilities;
    QList<Call> calls;
    int capabilityQueries = 0;

public Q_SLOTS:
    QStringList GetCapabilities();
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon,
                const QString &summary, const QString &body, const QStringList &actions,
                const QVariantMap &hints, int expireTimeout);

private:
    QDBusConnection m_connection{QString()};
    bool m_serving = false;
};
