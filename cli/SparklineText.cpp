#include "SparklineText.h"

#include <QList>
#include <algorithm>
#include <cmath>
#include <optional>

namespace SparklineText {

namespace {

constexpr char16_t kLevels[] = u"▁▂▃▄▅▆▇█";
constexpr int kLevelCount = 8;

} // namespace

QString render(const QList<qint64> &times, const QList<double> &prices, qint64 from, qint64 to,
               int width)
{
    if (width <= 0 || to <= from) {
        return {};
    }
    QList<std::optional<double>> steps(width);
    const qint64 span = to - from;
    for (qsizetype i = 0; i < times.size() && i < prices.size(); ++i) {
        if (times[i] < from || times[i] > to || std::isnan(prices[i])) {
            continue;
        }
        // The last step ends at `to` itself.
        const auto step = std::min<qint64>((times[i] - from) * width / span, width - 1);
        steps[step] = prices[i]; // oldest first: the last one stays
    }
    double low = 0;
    double high = 0;
    bool any = false;
    for (const std::optional<double> &price : std::as_const(steps)) {
        if (price) {
            low = any ? std::min(low, *price) : *price;
            high = any ? std::max(high, *price) : *price;
            any = true;
        }
    }
    QString line;
    line.reserve(width);
    for (const std::optional<double> &price : std::as_const(steps)) {
        if (!price) {
            line += u' ';
            continue;
        }
        const int level =
            high > low
                ? std::clamp(int(std::lround((*price - low) / (high - low) * (kLevelCount - 1))), 0,
                             kLevelCount - 1)
                : kLevelCount / 2 - 1;
        line += QChar(kLevels[level]);
    }
    return line;
}

int trend(const QList<qint64> &times, const QList<double> &prices)
{
    std::optional<double> first;
    std::optional<double> last;
    for (qsizetype i = 0; i < times.size() && i < prices.size(); ++i) {
        if (!std::isnan(prices[i])) {
            if (!first) {
                first = prices[i];
            }
            last = prices[i];
        }
    }
    if (!first || *last == *first) {
        return 0;
    }
    return *last > *first ? 1 : -1;
}

} // namespace SparklineText
