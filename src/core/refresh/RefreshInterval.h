#pragma once

#include "settings/DefaultSettings.h"

#include <chrono>
#include <optional>

class SettingsStore;

// The refresh interval as stored under "userInterval", and the period the
// timer really runs at.
class RefreshInterval
{
public:
    RefreshInterval() = delete;

    static constexpr double kDefaultSeconds = DefaultSettings::kRefreshIntervalSeconds;
    // A stored 0 (the General pane accepts it) must not make the timer spin;
    // anything shorter than this runs at this.
    static constexpr double kMinimumSeconds = 5.0;

    // Nothing when the key is absent.
    static std::optional<double> storedSeconds(SettingsStore &store);
    // The timer period for `seconds`: at least the minimum, at most what a
    // timer can hold.
    static std::chrono::milliseconds timerInterval(double seconds);
    // The stored interval, or the default when none is stored; never writes.
    static std::chrono::milliseconds currentTimerInterval(SettingsStore &store);
};
