#pragma once

#include "market/TickerServerAddress.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>

class MarketFeed;
class QDBusPendingCallWatcher;
class TickerClient;

// Asks the user's systemd manager on the session bus to start the ticker
// server's socket unit, which a fresh install leaves stopped until the next
// login. No privileges are needed: it is the user's own manager. Nothing
// waits on the bus: start() returns at once and a signal tells the outcome.
class TickerServerStarter : public QObject
{
    Q_OBJECT

public:
    static constexpr auto kService = "org.freedesktop.systemd1";
    static constexpr auto kPath = "/org/freedesktop/systemd1";
    static constexpr auto kInterface = "org.freedesktop.systemd1.Manager";
    static constexpr auto kUnit = "tarvex-tickerd.socket";

    explicit TickerServerStarter(const QDBusConnection &bus, QObject *parent = nullptr);
    ~TickerServerStarter() override;

    // StartUnit(kUnit, "replace"). A unit that is not installed (a build run
    // from its directory) is let be, quietly.
    void start();

    // Where `address` is the build's only because the user's socket is not
    // there: start(), and once the socket listens, `client` fetches from it
    // and `feed` fetches at once. Both must outlive the starter. Whether it
    // asked.
    bool startFor(const TickerServerAddress::Choice &address, TickerClient &client,
                  MarketFeed &feed);

    // Empty until the bus turned out to have no service manager to ask, or
    // the manager could not start the socket: then how to start the server,
    // in one line for the popover's footer.
    QString hint() const { return m_hint; }

Q_SIGNALS:
    // The socket unit's start job is done: the socket listens.
    void started();
    // hint() says what to do.
    void cannotStart(const QString &hint);

private Q_SLOTS:
    void jobRemoved(uint id, const QDBusObjectPath &job, const QString &unit,
                    const QString &result);

private:
    void startUnitAnswered(QDBusPendingCallWatcher *watcher);
    void giveUp(const QString &why, bool userManager);
    void stopListening();

    QDBusConnection m_bus;
    QString m_hint;
    bool m_waiting = false;
};
