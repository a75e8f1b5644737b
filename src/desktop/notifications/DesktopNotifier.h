#pragma once

#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QDBusServiceWatcher;

// Desktop notifications through the freedesktop notification service
// (org.freedesktop.Notifications) on the session bus. Every bus call is
// asynchronous: delivering never blocks the caller. Where the bus or the
// service is missing, the notification goes to the balloon callback (the
// tray's balloon message), and where that is missing too, to the log.
// Main thread only.
class DesktopNotifier : public QObject
{
    Q_OBJECT

public:
    enum class Route
    {
        Bus,
        Balloon,
        Log
    };
    Q_ENUM(Route)

    // Shows a balloon; false when it could not (no tray, for instance).
    using BalloonCallback = std::function<bool(const QString &title, const QString &body)>;

    explicit DesktopNotifier(const QDBusConnection &connection, QObject *parent = nullptr);
    ~DesktopNotifier() override;

    // A `soundName` (freedesktop sound naming, "message-new-instant") asks
    // the server to play that sound; null asks for none.
    void deliver(const QString &title, const QString &body, const QString &soundName = {});

    // Notifications handed to deliver() that have not gone their way yet.
    int pendingDeliveries() const;
    // Runs the event loop until none is pending or the deadline passes; true
    // when none is left. For a program that leaves right after a check: a
    // rule stored as fired must not lose its notification at the exit. Also
    // done when the application quits.
    bool waitForDeliveries(QDeadlineTimer deadline = QDeadlineTimer(5000));

    // An icon theme name or an absolute image path; "tarvex" unless set.
    void setAppIcon(const QString &icon);
    QString appIcon() const;
    // Sent with every notification as its picture, so that it shows even
    // where no "tarvex" icon is installed; the program's icon unless set.
    // A null image sends none.
    void setAppImage(const QImage &image);
    void setBalloonCallback(BalloonCallback callback);

    // The server reads the body as markup when it advertises "body-markup".
    static QString escapedForMarkup(const QString &text);

Q_SIGNALS:
    // A notification has been handed on, by the route named.
    void delivered(const QString &title, const QString &body, DesktopNotifier::Route route);

private:
    enum class Capabilities
    {
        Unknown,
        Querying,
        Known
    };
    struct Pending
    {
        QString title;
        QString body;
        QString soundName;
    };

    void queryCapabilities();
    void sendPending();
    void sendNotify(const Pending &notification);
    void fallBack(const QString &title, const QString &body);
    void fallBackAll();
    void finish(const QString &title, const QString &body, Route route);

    QDBusConnection m_connection;
    QDBusServiceWatcher *m_watcher = nullptr;
    QString m_appIcon;
    QImage m_appImage;
    BalloonCallback m_balloon;
    Capabilities m_capabilitiesState = Capabilities::Unknown;
    bool m_bodyMarkup = false;
    QList<Pending> m_pending;
    int m_undelivered = 0;
};
