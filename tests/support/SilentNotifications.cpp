#include "SilentNotifications.h"

namespace {
const QString kService = "org.freedesktop.Notifications";
const QString kPath = "/org/freedesktop/Notifications";
} // namespace

SilentNotifications::~SilentNotifications()
{
    if (m_serving) {
        m_connection.unregisterService(kService);
        m_connection.unregisterObject(kPath);
    }
}

bool SilentNotifications::serve(const QDBusConnection &connection)
{
    m_connection = connection;
    m_serving = m_connection.registerObject(kPath, this, QDBusConnection::ExportAllSlots) &&
                m_connection.registerService(kService);
    return m_serving;
}

QStringList SilentNotifications::GetCapabilities()
{
    ++callsTaken;
    setDelayedReply(true);
    return {};
}

uint SilentNotifications::Notify(const QString &, uint, const QString &, const QString &,
                                 const QString &, const QStringList &, const QVariantMap &, int)
{
    ++callsTaken;
    setDelayedReply(true);
    return 0;
}
