#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

class PriceHistory;
class SimulatedTickerSource;

// The history of the simulation: the walk's prices taken every cycle, and,
// for a history that has none yet, a plausible past of 30 days made up at
// start (five-minute steps, then the last 24 hours at the cycle), ending at
// the walk's first prices, so that a fresh server shows history at once.
class SimulatedHistory : public QObject
{
    Q_OBJECT

public:
    using Clock = std::function<qint64()>; // unix seconds

    static constexpr int kCycleSeconds = 10;

    SimulatedHistory(SimulatedTickerSource &source, PriceHistory &history, quint32 seed,
                     Clock clock = {}, QObject *parent = nullptr);

    // Makes up the past where the history is empty, then takes a cycle every kCycleSeconds.
    void start();
    // The past walk alone, ending at `end` (unix seconds).
    void backfill(qint64 end);
    // One cycle now.
    void takeCycle();

private:
    SimulatedTickerSource &m_source;
    PriceHistory &m_history;
    quint32 m_seed;
    Clock m_clock;
    QTimer m_timer;
};
