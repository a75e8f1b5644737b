#include "refresh/Staleness.h"

#include <QCoreApplication>

bool Staleness::isStale(const QDateTime &lastSuccess, const QDateTime &now, double intervalSeconds)
{
    if (!lastSuccess.isValid() || !now.isValid()) {
        return false;
    }
    const double limitMs = kIntervals * intervalSeconds * 1000.0 - 1000.0;
    return double(lastSuccess.msecsTo(now)) >= limitMs;
}

std::chrono::seconds Staleness::staleAge(std::chrono::milliseconds refreshInterval)
{
    const auto threeIntervals =
        std::chrono::ceil<std::chrono::seconds>(refreshInterval * kIntervals);
    return std::max(threeIntervals, kMinimumStaleAge);
}

QString Staleness::ageText(qint64 seconds)
{
    seconds = qMax<qint64>(0, seconds);
    if (seconds < 120) {
        return QCoreApplication::translate("Staleness", "%1秒").arg(seconds);
    }
    if (seconds < 120 * 60) {
        return QCoreApplication::translate("Staleness", "%1分钟").arg(seconds / 60);
    }
    return QCoreApplication::translate("Staleness", "%1小时").arg(seconds / 3600);
}

QString Staleness::staleText(const QDateTime &since, const QDateTime &now)
{
    return QCoreApplication::translate("Staleness", "数据已过期（%1）")
        .arg(ageText(since.secsTo(now)));
}

QString Staleness::sinceText(const QDateTime &since)
{
    return QCoreApplication::translate("Staleness", "数据已过期，自 %1 起")
        .arg(since.toLocalTime().toString(QStringLiteral("HH:mm")));
}
