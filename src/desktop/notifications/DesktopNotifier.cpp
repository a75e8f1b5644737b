#include "notifications/DesktopNotifier.h"

#include "notifications/NotificationImage.h"
#include "presentation/NotificationMarkup.h"

#include <QCoreApplication>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QEventLoop>
#include <QTimer>
#include <QVariantMap>
#include <utility>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kAppName = QStringLiteral("Tarvex");
// The installed desktop entry's id, without ".desktop".
const QString kDesktopEntry = QStringLiteral("org.tarvex.Tarvex");
// Well under the bus's own 25 s: a hung server must not hold notifications long.
constexpr int kCallTimeoutMs = 5000;
// Servers show pictures at about 48 px; more is only a larger message.
constexpr int kImageSide = 64;

// Errors that mean nobody serves notifications on this bus.
bool meansNoService(const QDBusError &error)
{
    switch (error.type()) {
    case QDBusError::ServiceUnknown:
    case QDBusError::NoServer:
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
    case QDBusError::Disconnected:
        return true;
    default:
        // An activatable server that failed to start.
        return error.name().startsWith(QStringLiteral("org.freedesktop.DBus.Error.Spawn."));
    }
}

} // namespace

DesktopNotifier::DesktopNotifier(const QDBusConnection &connection, QObject *parent)
    : QObject(parent)
    , m_connection(connection)
    , m_appIcon(QStringLiteral("tarvex"))
{
    NotificationImage::registerType();
    const QImage icon(QStringLiteral(":/tarvex"));
    if (!icon.isNull()) {
        m_appImage =
            icon.scaled(kImageSide, kImageSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    if (m_connection.isConnected()) {
        // A new server may speak differently: ask it again.
        m_watcher = new QDBusServiceWatcher(kService, m_connection,
                                            QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] {
            if (m_capabilitiesState == Capabilities::Known) {
                m_capabilitiesState = Capabilities::Unknown;
            }
        });
    }
    if (QCoreApplication *app = QCoreApplication::instance()) {
        connect(app, &QCoreApplication::aboutToQuit, this,
                [this] { waitForDeliveries(QDeadlineTimer(2000)); });
    }
}

DesktopNotifier::~DesktopNotifier() = default;

void DesktopNotifier::setAppIcon(const QString &icon)
{
    m_appIcon = icon;
}

QString DesktopNotifier::appIcon() const
{
    return m_appIcon;
}

void DesktopNotifier::setAppImage(const QImage &image)
{
    m_appImage = image;
}

void DesktopNotifier::setBalloonCallback(BalloonCallback callback)
{
    m_balloon = std::move(callback);
}

QString DesktopNotifier::escapedForMarkup(const QString &text)
{
    return escapedForNotificationMarkup(text);
}

void DesktopNotifier::deliver(const QString &title, const QString &body, const QString &soundName)
{
    ++m_undelivered;
    if (!m_connection.isConnected()) {
        fallBack(title, body);
        return;
    }
    m_pending.append({title, body, soundName});
    switch (m_capabilitiesState) {
    case Capabilities::Unknown:
        queryCapabilities();
        break;
    case Capabilities::Querying:
        break;
    case Capabilities::Known:
        sendPending();
        break;
    }
}

void DesktopNotifier::queryCapabilities()
{
    m_capabilitiesState = Capabilities::Querying;
    const QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                             QStringLiteral("GetCapabilities"));
    auto *watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QStringList> reply = *w;
        if (reply.isError() && meansNoService(reply.error())) {
            // Ask again with the next notification: a server may start later.
            m_capabilitiesState = Capabilities::Unknown;
            fallBackAll();
            return;
        }
        // A server that cannot list its capabilities gets plain text.
        m_bodyMarkup = !reply.isError() && reply.value().contains(QStringLiteral("body-markup"));
        m_capabilitiesState = Capabilities::Known;
        sendPending();
    });
}

void DesktopNotifier::sendPending()
{
    const QList<Pending> pending = std::exchange(m_pending, {});
    for (const Pending &notification : pending) {
        sendNotify(notification);
    }
}

void DesktopNotifier::sendNotify(const Pending &notification)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    const QString body = m_bodyMarkup ? escapedForMarkup(notification.body) : notification.body;
    QVariantMap hints{{QStringLiteral("desktop-entry"), kDesktopEntry}};
    if (!m_appImage.isNull()) {
        hints.insert(QStringLiteral("image-data"),
                     QVariant::fromValue(NotificationImage::fromImage(m_appImage)));
    }
    if (!notification.soundName.isEmpty()) {
        hints.insert(QStringLiteral("sound-name"), notification.soundName);
    }
    call << kAppName << uint(0) << m_appIcon << notification.title << body << QStringList() << hints
         << int(-1);
    auto *watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, notification](QDBusPendingCallWatcher *w) {
                w->deleteLater();
                const QDBusPendingReply<uint> reply = *w;
                if (reply.isError()) {
                    fallBack(notification.title, notification.body);
                } else {
                    finish(notification.title, notification.body, Route::Bus);
                }
            });
}

void DesktopNotifier::fallBack(const QString &title, const QString &body)
{
    if (m_balloon && m_balloon(title, body)) {
        finish(title, body, Route::Balloon);
        return;
    }
    qInfo("%s: %s", qUtf8Printable(title), qUtf8Printable(body));
    finish(title, body, Route::Log);
}

void DesktopNotifier::finish(const QString &title, const QString &body, Route route)
{
    --m_undelivered;
    Q_EMIT delivered(title, body, route);
}

int DesktopNotifier::pendingDeliveries() const
{
    return m_undelivered;
}

bool DesktopNotifier::waitForDeliveries(QDeadlineTimer deadline)
{
    if (m_undelivered == 0) {
        return true;
    }
    QEventLoop loop;
    connect(this, &DesktopNotifier::delivered, &loop, [&] {
        if (m_undelivered == 0) {
            loop.quit();
        }
    });
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (!deadline.isForever()) {
        timer.start(std::chrono::milliseconds(qMax<qint64>(0, deadline.remainingTime())));
    }
    loop.exec();
    return m_undelivered == 0;
}

void DesktopNotifier::fallBackAll()
{
    const QList<Pending> pending = std::exchange(m_pending, {});
    for (const Pending &notification : pending) {
        fallBack(notification.title, notification.body);
    }
}
