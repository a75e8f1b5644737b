#pragma once

#include <QByteArrayView>
#include <optional>

// The spans the history answers for, with what resolution each is kept in.
namespace HistoryRange {

enum class Range
{
    Day,  // "24h": every cycle of the last 24 hours
    Week, // "7d": one point per five minutes
    Month // "30d": one point per five minutes
};

constexpr qint64 kDay = 24 * 3600;
// The coarse tier: one point per this many seconds, kept this long.
constexpr qint64 kCoarseStep = 300;
constexpr qint64 kCoarseSpan = 30 * kDay;

constexpr qint64 span(Range range)
{
    return range == Range::Day ? kDay : range == Range::Week ? 7 * kDay : kCoarseSpan;
}

inline std::optional<Range> named(QByteArrayView name)
{
    if (name == "24h") {
        return Range::Day;
    }
    if (name == "7d") {
        return Range::Week;
    }
    if (name == "30d") {
        return Range::Month;
    }
    return std::nullopt;
}

constexpr const char *name(Range range)
{
    return range == Range::Day ? "24h" : range == Range::Week ? "7d" : "30d";
}

} // namespace HistoryRange
