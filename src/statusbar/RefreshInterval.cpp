#include "statusbar/RefreshInterval.h"

#include "app/SettingsKeys.h"
#include "market/TickerValue.h"
#include "platform/SettingsStore.h"

#include <cmath>
#include <limits>

std::optional<double> RefreshInterval::storedSeconds(const SettingsStore &store)
{
    const QVariant value = store.value(SettingsKeys::UserInterval);
    if (!value.isValid() || value.isNull()) {
        return std::nullopt;
    }
    // Read like any other stored number: a text reads by its leading number.
    if (value.typeId() == QMetaType::QString) {
        return TickerValue(value.toString()).doubleValue();
    }
    return value.toDouble();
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

std::chrono::milliseconds RefreshInterval::currentTimerInterval(const SettingsStore &store)
{
    return timerInterval(storedSeconds(store).value_or(kDefaultSeconds));
}
