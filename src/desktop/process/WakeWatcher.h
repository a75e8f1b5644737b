#pragma once

#include <QDBusConnection>
#include <QObject>

// Says when fresh prices are due at once rather than at the next tick: the
// machine woke from suspend (logind's PrepareForSleep(false) on the system
// bus), or the network came back (Qt's network information backend, where
// the desktop has one, watched once watchNetwork() was asked: after a fetch
// failed, as only then is there anything to come back to, and its backend
// costs a couple of megabytes).
class WakeWatcher : public QObject
{
    Q_OBJECT

public:
    explicit WakeWatcher(const QDBusConnection &systemBus = QDBusConnection::systemBus(),
                         QObject *parent = nullptr);

    // Loads the network information backend, once; later calls do nothing.
    void watchNetwork();

Q_SIGNALS:
    void wokeUp();

private Q_SLOTS:
    void prepareForSleep(bool sleeping);

private:
    bool m_watchingNetwork = false;
};
