/*
 * Turns one refresh, or a timed series of them, into a blocking call that returns an exit code.
 * Both ways run a local event loop while m_refresh fetches; a reply goes to the snapshot handler
 * first and then to the queued alert check, and a failure comes in through the client's
 * fetchFailed signal. The watching run keeps its handlers in members because the timer's later
 * fetches need them too.
 */
#include "cli/RefreshLoop.h"

#include <QEventLoop>
#include <QPointer>

RefreshLoop::RefreshLoop(TVXAPIClient &client, SettingsStore &store, NotificationCenter &center,
                         AlertCheck::Deliver deliver, QObject *parent)
    : QObject(parent)
    , m_client(client)
    , m_refresh(store, center, TickerRefresh::clientFetcher(client), std::move(deliver))
{
    m_timer.setTimerType(Qt::VeryCoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, &RefreshLoop::fetch);
}

int RefreshLoop::runOnce(const SnapshotHandler &onSnapshot, const FailureHandler &onFailure)
{
    QEventLoop loop;
    const auto failed = connect(&m_client, &TVXAPIClient::fetchFailed, &loop,
                                [&loop, &onFailure](const QString &description) {
                                    if (onFailure) {
                                        onFailure(description);
                                    }
                                    loop.exit(1);
                                });
    m_refresh.fetch(
        [this, &loop, &onSnapshot](const TVXAgentMap &records, const TickerValue &updateTime) {
            onSnapshot({records, updateTime});
            m_refresh.queueAlertCheck(records);
            // Queued behind the alert check, so that it has run by then.
            QMetaObject::invokeMethod(
                &loop, [&loop] { loop.exit(0); }, Qt::QueuedConnection);
        });
    const int code = loop.exec();
    // The slot refers to this call's loop and handler, so it must not outlive the call.
    disconnect(failed);
    return code;
}

int RefreshLoop::runWatching(const SnapshotHandler &onSnapshot, const FailureHandler &onFailure)
{
    m_onSnapshot = onSnapshot;
    m_onFailure = onFailure;
    const auto failed =
        connect(&m_client, &TVXAPIClient::fetchFailed, this, [this](const QString &description) {
            if (m_onFailure) {
                m_onFailure(description);
            }
        });
    fetch();
    QEventLoop loop;
    const int code = loop.exec();
    disconnect(failed);
    m_timer.stop();
    return code;
}

void RefreshLoop::fetch()
{
    // The interval is read at every tick, so a change in the preferences
    // shows without restarting the command.
    const auto interval = m_refresh.timerInterval();
    // Starting a running timer begins its countdown again, so it is left alone unless the interval
    // changed: going from 5 to 60 seconds, the next tick restarts it at 60.
    if (!m_timer.isActive() || m_timer.intervalAsDuration() != interval) {
        m_timer.start(interval);
    }
    // If this object is gone when a reply arrives, the guarded pointer reads null and the reply is
    // dropped.
    QPointer<RefreshLoop> self(this);
    m_refresh.fetch([self](const TVXAgentMap &records, const TickerValue &updateTime) {
        if (!self) {
            return;
        }
        if (self->m_onSnapshot) {
            self->m_onSnapshot({records, updateTime});
        }
        self->m_refresh.queueAlertCheck(records);
    });
}
