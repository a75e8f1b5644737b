#pragma once

#include "net/HttpClient.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

// Asks one upstream source for its paths, all at once, each request with a
// deadline, and reports when every one has ended. A source that said "too
// many requests" (429), "banned" (418) or "not here" (451) is left alone
// until its Retry-After has passed; other failures are simply retried at the
// next poll.
class SourcePoller : public QObject
{
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;
    struct Reply
    {
        QString path;
        std::optional<QByteArray> body; // empty: the request failed
        HttpClient::Error error;
    };

    SourcePoller(const QString &name, const QUrl &baseUrl, const QStringList &paths,
                 std::chrono::milliseconds deadline, Clock clock, QObject *parent = nullptr);

    QString name() const { return m_name; }
    QUrl baseUrl() const;

    // Starts one round; false when one is still under way or the source asked
    // us to wait (see waitingUntil()).
    bool poll();
    bool busy() const { return m_pending > 0; }
    std::optional<QDateTime> waitingUntil() const;

    // How long to leave a source alone after it answered `status` with
    // `retryAfter` (seconds or an HTTP date), the `strike`th time in a row;
    // nothing for a status that asks for no pause.
    static std::optional<std::chrono::seconds> pauseFor(int status, const QByteArray &retryAfter,
                                                        const QDateTime &now, int strike);

Q_SIGNALS:
    void finished(const QList<SourcePoller::Reply> &replies);

private:
    void complete();

    QString m_name;
    QStringList m_paths;
    Clock m_clock;
    HttpClient *m_client = nullptr;
    int m_pending = 0;
    QList<Reply> m_replies;
    QDateTime m_waitUntil;
    int m_strikes = 0;
};
