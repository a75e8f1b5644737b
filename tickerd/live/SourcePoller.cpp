#include "live/SourcePoller.h"

#include "net/ZlibCodec.h"

#include <algorithm>

namespace {

constexpr qint64 kBodyLimit = 1024 * 1024;
// Without Retry-After: a minute, doubling while the source keeps refusing.
constexpr std::chrono::seconds kFirstPause{60};
// Never believe a pause longer than a day; a wrong header must not stop us for good.
constexpr std::chrono::seconds kLongestPause{24 * 3600};

// An error reply's body as the exchange wrote it: a compressed one (only a
// success is inflated for us) inflated here, within the same cap.
HttpClient::Error readable(HttpClient::Error error)
{
    const bool compressed = error.body.startsWith("\x1f\x8b") || error.body.startsWith("\x78");
    if (compressed) {
        error.body = ZlibCodec::inflate(error.body, kBodyLimit, false).data.value_or(QByteArray());
    }
    return error;
}

} // namespace

SourcePoller::SourcePoller(const QString &name, const QUrl &baseUrl, const QStringList &paths,
                           std::chrono::milliseconds deadline, Clock clock, QObject *parent)
    : QObject(parent)
    , m_name(name)
    , m_paths(paths)
    , m_clock(std::move(clock))
    , m_client(new HttpClient(baseUrl, this))
{
    m_client->setDeadline(deadline);
    m_client->setBodyLimit(kBodyLimit);
    m_client->setDefaultHeader("Accept", "application/json");
}

QUrl SourcePoller::baseUrl() const
{
    return m_client->baseUrl();
}

std::optional<QDateTime> SourcePoller::waitingUntil() const
{
    if (m_waitUntil.isValid() && m_clock() < m_waitUntil) {
        return m_waitUntil;
    }
    return std::nullopt;
}

bool SourcePoller::poll()
{
    if (busy() || waitingUntil()) {
        return false;
    }
    m_replies.clear();
    m_pending = int(m_paths.size());
    for (const QString &path : std::as_const(m_paths)) {
        m_client->get(
            path,
            [this, path](const QByteArray &body) {
                m_replies.append({path, body, {}});
                complete();
            },
            [this, path](const HttpClient::Error &error) {
                m_replies.append({path, std::nullopt, readable(error)});
                complete();
            });
    }
    return true;
}

void SourcePoller::complete()
{
    if (--m_pending > 0) {
        return;
    }
    std::optional<std::chrono::seconds> pause;
    for (const Reply &reply : std::as_const(m_replies)) {
        if (const auto p =
                pauseFor(reply.error.status, reply.error.retryAfter, m_clock(), m_strikes + 1)) {
            pause = std::max(pause.value_or(std::chrono::seconds(0)), *p);
        }
    }
    if (pause) {
        ++m_strikes;
        m_waitUntil = m_clock().addSecs(pause->count());
    } else {
        m_strikes = 0;
        m_waitUntil = QDateTime();
    }
    // The replies in the order of the paths, whatever order they came in.
    std::sort(m_replies.begin(), m_replies.end(), [this](const Reply &a, const Reply &b) {
        return m_paths.indexOf(a.path) < m_paths.indexOf(b.path);
    });
    Q_EMIT finished(m_replies);
}

std::optional<std::chrono::seconds> SourcePoller::pauseFor(int status, const QByteArray &retryAfter,
                                                           const QDateTime &now, int strike)
{
    if (status != 429 && status != 418 && status != 451) {
        return std::nullopt;
    }
    const QByteArray text = retryAfter.trimmed();
    std::optional<qint64> seconds;
    bool isNumber = false;
    const qint64 delay = text.toLongLong(&isNumber);
    if (isNumber) {
        seconds = std::max<qint64>(delay, 0);
    } else if (!text.isEmpty()) {
        // An HTTP date ends in "GMT", which Qt's RFC 2822 reading does not take.
        QString date = QString::fromLatin1(text);
        if (date.endsWith(QStringLiteral(" GMT"))) {
            date = date.chopped(4) + QStringLiteral(" +0000");
        }
        const QDateTime at = QDateTime::fromString(date, Qt::RFC2822Date);
        if (at.isValid()) {
            seconds = std::max<qint64>(now.secsTo(at), 0);
        }
    }
    if (!seconds) {
        const int doublings = std::clamp(strike - 1, 0, 20);
        seconds = kFirstPause.count() << doublings;
    }
    return std::chrono::seconds(std::min<qint64>(*seconds, kLongestPause.count()));
}
