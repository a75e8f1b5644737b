#include "refresh/RefreshInterval.h"

#include "settings/UserSettings.h"

#include <cmath>
#include <limits>

std::optional<double> RefreshInterval::storedSeconds(SettingsStore &store)
{
    return UserSettings(store).refreshInterval();
}

std::chrono::milliseconds RefreshInterval::timerInterval(double seconds)
{
    constexpr double kMaximumMs = double(std::numeric_limits<int>::max());
    // `!(x >= min)` also catches NaN.
    if (!(seconds >= kMinimumSeconds)) {
        seconds = kMinimumSeconds;
    }
    const double ms = std::min(std::round(seconds * 1000.0), kMaximumMs);
    return std::chrono::milliseconds(qint64(ms));
}

std::chrono::milliseconds RefreshInterval::currentTimerInterval(SettingsStore &store)
{
    return timerInterval(storedSeconds(store).value_or(kDefaultSeconds));
}
