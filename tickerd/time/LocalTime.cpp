#include "time/LocalTime.h"

#include <limits>

namespace {

constexpr qint64 kQuarterHourMs = 15 * 60 * 1000;

} // namespace

QDateTime LocalTime::local(const QDateTime &at)
{
    thread_local qint64 quarter = std::numeric_limits<qint64>::min();
    thread_local int offset = 0;
    const qint64 ms = at.toMSecsSinceEpoch();
    const qint64 now = ms >= 0 ? ms / kQuarterHourMs : (ms + 1) / kQuarterHourMs - 1;
    if (now != quarter) {
        offset = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime).offsetFromUtc();
        quarter = now;
    }
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::OffsetFromUTC, offset);
}

QString LocalTime::documentText(const QDateTime &at)
{
    return local(at).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString LocalTime::logText(const QDateTime &at)
{
    return local(at).toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
}

QString LocalTime::logTextNow()
{
    thread_local qint64 second = std::numeric_limits<qint64>::min();
    thread_local QString text;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    if (now != second) {
        text = logText(QDateTime::fromSecsSinceEpoch(now, Qt::UTC));
        second = now;
    }
    return text;
}
