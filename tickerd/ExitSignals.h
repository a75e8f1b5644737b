#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

// Turns SIGTERM, SIGINT and SIGHUP into a quit of the event loop, so that the
// server ends the way it ends any other time: connections closed, a unix
// socket it made removed. block() must run before any thread starts, so that
// no thread takes the signals for itself.
class ExitSignals : public QObject
{
    Q_OBJECT

public:
    static void block();

    explicit ExitSignals(QObject *parent = nullptr);
    ~ExitSignals() override;

    bool isValid() const { return m_fd >= 0; }

Q_SIGNALS:
    void received(int signal);

private:
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
