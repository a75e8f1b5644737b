#include "process/InstanceBus.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

InstanceBus::InstanceBus(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
{}

InstanceBus::~InstanceBus()
{
    if (m_published) {
        m_bus.unregisterObject(QLatin1StringView(kPath));
        m_bus.unregisterService(QLatin1StringView(kService));
    }
}

bool InstanceBus::publish()
{
    if (!m_bus.isConnected()) {
        return false;
    }
    if (!m_bus.registerObject(QLatin1StringView(kPath), this,
                              QDBusConnection::ExportScriptableSlots)) {
        return false;
    }
    if (!m_bus.registerService(QLatin1StringView(kService))) {
        m_bus.unregisterObject(QLatin1StringView(kPath));
        return false;
    }
    m_published = true;
    return true;
}

bool InstanceBus::askRunningInstance(const QDBusConnection &bus, int timeoutMs)
{
    if (!bus.isConnected()) {
        return false;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(QLatin1StringView(kService), QLatin1StringView(kPath),
                                       QLatin1StringView(kService), QStringLiteral("ShowPopover"));
    // Never start a service for this: only a running Tarvex should answer.
    call.setAutoStartService(false);
    const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

void InstanceBus::ShowPopover()
{
    Q_EMIT showPopoverRequested();
}
