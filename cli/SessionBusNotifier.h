#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QImage>
#include <QString>

struct DBusConnection;
struct DBusMessage;

// Desktop notifications for the headless command: the freedesktop
// notification service (org.freedesktop.Notifications) on the session bus,
// spoken to through libdbus so that the command needs no QtDBus. Each call
// waits a short while at most, and nothing here ends the process: a missing
// bus, a missing or hung server and a bus that goes away all come back as
// false. One thread at a time.
class SessionBusNotifier
{
public:
    // One per command, so that the server is asked for its capabilities once.
    SessionBusNotifier();
    ~SessionBusNotifier();
    SessionBusNotifier(const SessionBusNotifier &) = delete;
    SessionBusNotifier &operator=(const SessionBusNotifier &) = delete;

    // True when the notification server took it. False when there is no
    // session bus, nobody serves notifications on it, or the server did not
    // answer in time; the caller then shows the notification itself.
    // A `soundName` (freedesktop sound naming) asks the server to play it.
    bool deliver(const QString &title, const QString &body, const QString &soundName = {});

    // An icon theme name or an absolute image path; "tarvex" unless set.
    void setAppIcon(const QString &icon);
    // Sent with every notification as its picture (the "image-data" hint),
    // so that it shows where no "tarvex" icon is installed. None while null.
    void setAppImage(const QImage &image);

private:
    bool connectToBus();
    void disconnectFromBus();
    // Sends `call` (and releases it) and returns the reply, or null with the
    // error's name in `errorName`.
    DBusMessage *call(DBusMessage *message, QByteArray *errorName);
    bool askCapabilities();
    bool sendNotify(const QString &title, const QString &body, const QString &soundName);
    void noteFailure(const QByteArray &errorName);

    DBusConnection *m_connection = nullptr;
    bool m_capabilitiesKnown = false;
    bool m_bodyMarkup = false;
    // After a server that did not answer, the bus is left alone for a while.
    QDeadlineTimer m_quietUntil;
    QString m_appIcon;
    QImage m_appImage;
};
