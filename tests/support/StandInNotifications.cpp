#include "StandInNotifications.h"

namespace {
const QString kService = "org.freedesktop.Notifications";
const QString kPath = "/org/freedesktop/Notifications";
} // namespace

StandInNotifications::StandInNotifications(const QStringList &capabilities)
    : capabilities(capabilities)
{}

StandInNotifications::~StandInNotifications()
{
    stop();
}

bool StandInNotifications::serve(const QDBusConnection &connection)
{
    stop();
    m_connection = connection;
    m_serving = m_connection.registerObject(kPath, this, QDBusConnection::ExportAllSlots) &&
                m_connection.registerService(kService);
    return m_serving;
}

void StandInNotifications::stop()
{
    if (m_serving) {
        m_connection.unregisterService(kService);
        m_connection.unregisterObject(kPath);
        m_serving = false;
    }
}

QStringList StandInNotifications::GetCapabilities()
{
    ++capabilityQueries;
    return capabilities;
}

uint StandInNotifications::Notify(const QString &appName, uint replacesId, const QString &appIcon,
                                  const QString &summary, const QString &body,
                                  const QStringList &actions, const QVariantMap &hints,
                                  int expireTimeout)
{
    calls.append({appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout});
    return uint(calls.size());
}
