#include "documents/SimulatedHistory.h"

#include "documents/SimulatedTickerSource.h"
#include "history/HistoryRange.h"
#include "history/PriceHistory.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

// Per ten seconds: about 4 % a day, as these markets move on a quiet day.
constexpr double kVolatility = 0.0004;

double cents(double value)
{
    return std::round(value * 100.0) / 100.0;
}

double gaussian(QRandomGenerator &random)
{
    const double u1 = 1.0 - random.generateDouble();
    const double u2 = random.generateDouble();
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
}

} // namespace

SimulatedHistory::SimulatedHistory(SimulatedTickerSource &source, PriceHistory &history,
                                   quint32 seed, Clock clock, QObject *parent)
    : QObject(parent)
    , m_source(source)
    , m_history(history)
    , m_seed(seed)
    , m_clock(clock ? std::move(clock) : [] { return QDateTime::currentSecsSinceEpoch(); })
{
    m_timer.setInterval(kCycleSeconds * 1000);
    connect(&m_timer, &QTimer::timeout, this, &SimulatedHistory::takeCycle);
}

void SimulatedHistory::start()
{
    if (m_history.size() == 0) {
        backfill(m_clock() - kCycleSeconds);
    }
    takeCycle();
    m_timer.start();
}

void SimulatedHistory::takeCycle()
{
    m_history.record(m_source.prices(m_clock()));
}

void SimulatedHistory::backfill(qint64 end)
{
    using HistoryRange::kCoarseSpan;
    using HistoryRange::kCoarseStep;
    using HistoryRange::kDay;
    const PriceCycle last = m_source.prices(end);
    const double rate = m_source.usdToCny();
    // The times of the past, newest first: the last day at the cycle, the
    // month before it at five minutes.
    QList<qint64> times;
    for (qint64 t = end; t > end - kDay; t -= kCycleSeconds) {
        times.append(t);
    }
    for (qint64 t = (end - kDay) / kCoarseStep * kCoarseStep; t > end - kCoarseSpan;
         t -= kCoarseStep) {
        times.append(t);
    }
    // The walk goes backwards from today's prices, each step as wide as its
    // time: dollars per market and time, newest first.
    QRandomGenerator random(m_seed ^ 0x9e3779b9u);
    const qsizetype markets = last.prices.size();
    std::vector<double> walk(size_t(times.size() * markets));
    for (qsizetype m = 0; m < markets; ++m) {
        walk[size_t(m)] = last.prices[m].usd;
    }
    for (qsizetype i = 1; i < times.size(); ++i) {
        const double width =
            kVolatility * std::sqrt(double(times[i - 1] - times[i]) / kCycleSeconds);
        for (qsizetype m = 0; m < markets; ++m) {
            walk[size_t(i * markets + m)] =
                walk[size_t((i - 1) * markets + m)] * std::exp(width * gaussian(random));
        }
    }
    // Taken oldest first, a few hours of cycles at a time: no copy of the
    // whole month is ever held as cycles.
    constexpr qsizetype kChunk = 1440;
    QList<PriceCycle> cycles;
    cycles.reserve(kChunk);
    for (qsizetype i = times.size() - 1; i >= 0; --i) {
        PriceCycle cycle;
        cycle.time = times[i];
        cycle.prices.reserve(markets);
        for (qsizetype m = 0; m < markets; ++m) {
            const double dollars = cents(walk[size_t(i * markets + m)]);
            cycle.prices.append({last.prices[m].market, dollars, cents(dollars * rate)});
        }
        cycles.append(std::move(cycle));
        if (cycles.size() == kChunk || i == 0) {
            m_history.record(cycles);
            cycles.clear();
        }
    }
}
