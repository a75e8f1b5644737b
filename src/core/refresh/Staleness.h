#pragma once

#include <QDateTime>
#include <QString>
#include <chrono>
#include <optional>

// Whether what the program shows is old: no refresh has succeeded for three
// intervals. Widget-free, so the tray, the popover and the command agree.
class Staleness
{
public:
    static constexpr int kIntervals = 3;
    // A market whose values the server says are older than this (its "age"
    // member) is stale too: three refresh intervals, and never under two
    // minutes, as sources poll on their own schedule.
    static constexpr std::chrono::seconds kMinimumStaleAge{120};
    static std::chrono::seconds staleAge(std::chrono::milliseconds refreshInterval);

    // Stale when nothing succeeded since `lastSuccess` for three intervals
    // (a second of slack: coarse timers fire up to a second early).
    static bool isStale(const QDateTime &lastSuccess, const QDateTime &now, double intervalSeconds);

    // "数据已过期（5分钟）" ("Data is stale (5 min)"), the age since `since`.
    static QString staleText(const QDateTime &since, const QDateTime &now);
    // "3秒", "5分钟", "2小时": whole units, truncated.
    static QString ageText(qint64 seconds);
    // The status item's tool tip line: "数据已过期，自 14:05 起" ("stale since 14:05").
    static QString sinceText(const QDateTime &since);
};
