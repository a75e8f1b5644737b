#pragma once

#include <QDBusConnection>
#include <QObject>

// The running Tarvex on the session bus, so that a second start can bring it
// forward instead of leaving silently: it owns "org.tarvex.Tarvex" and answers
// ShowPopover. Only the user's own processes reach the session bus.
class InstanceBus : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.tarvex.Tarvex")

public:
    static constexpr auto kService = "org.tarvex.Tarvex";
    static constexpr auto kPath = "/org/tarvex/Tarvex";
    // A second start waits this long for the running instance to answer.
    static constexpr int kAskTimeoutMs = 2000;

    explicit InstanceBus(const QDBusConnection &bus, QObject *parent = nullptr);
    ~InstanceBus() override;

    // Takes the name and exports ShowPopover; false when the bus or the name
    // is not to be had (the program runs on without it).
    bool publish();

    // From a second start: asks the running instance to open its popover;
    // false when none answered.
    static bool askRunningInstance(const QDBusConnection &bus, int timeoutMs = kAskTimeoutMs);

public Q_SLOTS:
    Q_SCRIPTABLE void ShowPopover();

Q_SIGNALS:
    void showPopoverRequested();

private:
    QDBusConnection m_bus;
    bool m_published = false;
};
