#pragma once

#include "history/HistoryDatabase.h"
#include "history/HistoryPoint.h"
#include "history/HistoryRange.h"
#include "history/PriceCycle.h"

#include <QHash>
#include <QReadWriteLock>
#include <QString>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

// The last prices the server served, per market: every cycle of the last 24
// hours, and one point per five minutes (the last of each five minutes) for
// 30 days. Older points are dropped at every cycle, so its size is bounded
// whatever the run time. With a database, every cycle is written to it in one
// transaction and a restart reads it back; without one it lives in memory.
//
// record() is called on the owner's thread; points() and version() from any.
class PriceHistory
{
public:
    using Clock = std::function<qint64()>; // unix seconds

    // The most points one series of an answer has: 24 hours at a ten-second
    // cycle, 30 days at five minutes. A shorter cycle is thinned to this.
    static constexpr qsizetype kMostPoints = 8640;

    // `database` may be null (in memory only); its points are read at once.
    explicit PriceHistory(std::unique_ptr<HistoryDatabase> database = nullptr, Clock clock = {});
    ~PriceHistory();
    PriceHistory(const PriceHistory &) = delete;
    PriceHistory &operator=(const PriceHistory &) = delete;

    // Takes one cycle's prices. A cycle not later than the last one taken is
    // ignored (a clock set back), as is a market without a known price.
    void record(const PriceCycle &cycle);
    // Several cycles, oldest first, in one transaction.
    void record(const QList<PriceCycle> &cycles);

    // The points of `market` over `range` up to now, oldest first, at most
    // kMostPoints of them; with a `step` (seconds), only the last point of
    // each step of the clock (time / step).
    std::vector<HistoryPoint> points(const QString &market, HistoryRange::Range range,
                                     qint64 step = 0) const;

    // Every point of `market` over `range` up to now, as points() answers with
    // no step, and the place of the first of them in its tier: a point keeps
    // its place while it is kept, and only the newest point of a tier may
    // still change (the five-minute point of the current five minutes).
    // `thinned` when points() would leave some out between others (a cycle
    // shorter than the range's resolution): no points then.
    struct Series
    {
        std::vector<HistoryPoint> points;
        qint64 first = 0;
        bool thinned = false;
    };
    Series series(const QString &market, HistoryRange::Range range) const;

    // Changes whenever what points() answers may have changed.
    quint64 version() const { return m_version.load(); }
    qint64 now() const { return m_clock(); }
    bool persistent() const { return m_database != nullptr; }

    // Points kept now, fine and coarse, across every market.
    qsizetype size() const;

private:
    struct Market
    {
        std::deque<HistoryPoint> fine;   // every cycle, 24 hours
        std::deque<HistoryPoint> coarse; // the last of each five minutes, 30 days
        // The places of the first points: how many have fallen off the front.
        qint64 fineDropped = 0;
        qint64 coarseDropped = 0;
    };

    void take(const QString &market, const HistoryPoint &point, qint64 time);
    void prune(qint64 time);

    std::unique_ptr<HistoryDatabase> m_database;
    Clock m_clock;
    mutable QReadWriteLock m_lock;
    QHash<QString, Market> m_markets;
    qint64 m_lastCycle = 0;
    std::atomic<quint64> m_version = 1;
};
