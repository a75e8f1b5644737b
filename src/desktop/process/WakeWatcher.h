#pragma once

#include <QDBusConnection>
#include <QObject>

// Says when fresh prices are due at once rather than at the next tick: the
// machine woke from suspend (logind's PrepareForSleep(false) on the system
// bus), or the network came back (Qt's network information backend, where
// the desktop has one).
class WakeWatcher : public QObject
{
    Q_OBJECT

public:
    explicit WakeWatcher(const QDBusConnection &systemBus = QDBusConnection::systemBus(),
                         QObject *parent = nullptr);

Q_SIGNALS:
    void wokeUp();

private Q_SLOTS:
    void prepareForSleep(bool sleeping);
};
