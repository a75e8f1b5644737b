#include "startup/TickerServerStarter.h"

#include "market/ServerStartHint.h"
#include "market/TickerClient.h"
#include "refresh/MarketFeed.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QtDebug>

namespace {

// A call on the manager, which must already be there: a session bus that
// would start something under that name is not a systemd session.
QDBusMessage managerCall(const char *method)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QLatin1String(TickerServerStarter::kService), QLatin1String(TickerServerStarter::kPath),
        QLatin1String(TickerServerStarter::kInterface), QLatin1String(method));
    call.setAutoStartService(false);
    return call;
}

bool meansNoManager(const QDBusError &error)
{
    return error.type() == QDBusError::ServiceUnknown || error.type() == QDBusError::Disconnected ||
           error.name() == u"org.freedesktop.DBus.Error.NameHasNoOwner";
}

} // namespace

TickerServerStarter::TickerServerStarter(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
{
    // The slot is found by its signature, which names the type.
    qRegisterMetaType<QDBusObjectPath>();
}

TickerServerStarter::~TickerServerStarter()
{
    stopListening();
}

void TickerServerStarter::start()
{
    if (m_waiting) {
        return;
    }
    m_waiting = true;
    // A call on a bus that is not there never finishes; the outcome is the
    // same as with no manager on it, told as late as ever.
    if (!m_bus.isConnected()) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_waiting) {
                    giveUp(QStringLiteral("no session bus, so no systemd user manager"), false);
                }
            },
            Qt::QueuedConnection);
        return;
    }
    // The job's end comes as a signal, which the manager sends only to the
    // clients that subscribed; listened for before the call, so it cannot
    // slip by.
    m_bus.connect(QLatin1String(kService), QLatin1String(kPath), QLatin1String(kInterface),
                  QStringLiteral("JobRemoved"), this,
                  SLOT(jobRemoved(uint, QDBusObjectPath, QString, QString)));
    m_bus.asyncCall(managerCall("Subscribe"));
    QDBusMessage call = managerCall("StartUnit");
    call << QLatin1String(kUnit) << QStringLiteral("replace");
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            &TickerServerStarter::startUnitAnswered);
}

bool TickerServerStarter::startFor(const TickerServerAddress::Choice &address, TickerClient &client,
                                   MarketFeed &feed)
{
    using Address = TickerServerAddress;
    if (address.source != Address::Source::BuildDefault ||
        address.socket != Address::Socket::Absent || address.socketPath.isEmpty()) {
        return false;
    }
    connect(this, &TickerServerStarter::started, &feed, [&client, &feed] {
        // Checked again: the socket the manager made must be the user's too.
        const Address::Choice now = Address::chooseForProcess();
        if (now.source == Address::Source::UserSocket) {
            client.setBaseUrl(now.baseUrl);
            feed.refresh();
        }
    });
    start();
    return true;
}

void TickerServerStarter::startUnitAnswered(QDBusPendingCallWatcher *watcher)
{
    watcher->deleteLater();
    const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
    if (!reply.isError() || !m_waiting) {
        // The job is queued; its end comes as JobRemoved.
        return;
    }
    const QDBusError error = reply.error();
    if (meansNoManager(error)) {
        giveUp(QStringLiteral("no systemd user manager on the session bus"), false);
    } else if (error.name() == u"org.freedesktop.systemd1.NoSuchUnit") {
        // Not installed: the server is wherever the build's address points.
        stopListening();
    } else {
        giveUp(QStringLiteral("the systemd user manager did not start %1: %2")
                   .arg(QLatin1String(kUnit), error.message()),
               true);
    }
}

void TickerServerStarter::jobRemoved(uint id, const QDBusObjectPath &job, const QString &unit,
                                     const QString &result)
{
    Q_UNUSED(id)
    Q_UNUSED(job)
    if (!m_waiting || unit != QLatin1String(kUnit)) {
        return;
    }
    if (result != u"done") {
        giveUp(QStringLiteral("the systemd user manager could not start %1 (%2)")
                   .arg(QLatin1String(kUnit), result),
               true);
        return;
    }
    stopListening();
    Q_EMIT started();
}

void TickerServerStarter::giveUp(const QString &why, bool userManager)
{
    stopListening();
    m_hint = ServerStartHint::text(userManager);
    qWarning().noquote() << QStringLiteral("Ticker server not started: %1; start it with: %2")
                                .arg(why, ServerStartHint::command(userManager));
    Q_EMIT cannotStart(m_hint);
}

void TickerServerStarter::stopListening()
{
    if (!m_waiting) {
        return;
    }
    m_waiting = false;
    if (!m_bus.isConnected()) {
        return;
    }
    m_bus.disconnect(QLatin1String(kService), QLatin1String(kPath), QLatin1String(kInterface),
                     QStringLiteral("JobRemoved"), this,
                     SLOT(jobRemoved(uint, QDBusObjectPath, QString, QString)));
    m_bus.asyncCall(managerCall("Unsubscribe"));
}
