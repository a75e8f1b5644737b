#include "history/PriceHistory.h"

#include "history/HistoryDatabase.h"

#include <QDateTime>
#include <QReadLocker>
#include <QWriteLocker>
#include <QtDebug>
#include <algorithm>

using HistoryRange::kCoarseSpan;
using HistoryRange::kCoarseStep;
using HistoryRange::kDay;

PriceHistory::PriceHistory(std::unique_ptr<HistoryDatabase> database, Clock clock)
    : m_database(std::move(database))
    , m_clock(clock ? std::move(clock) : [] { return QDateTime::currentSecsSinceEpoch(); })
{
    if (!m_database) {
        return;
    }
    const qint64 now = m_clock();
    m_database->load(
        now - kDay, now - kCoarseSpan,
        [this](const QString &market, bool coarse, const HistoryPoint &point) {
            (coarse ? m_markets[market].coarse : m_markets[market].fine).push_back(point);
            m_lastCycle = std::max(m_lastCycle, point.time);
        });
}

PriceHistory::~PriceHistory() = default;

void PriceHistory::take(const QString &market, const HistoryPoint &point, qint64 time)
{
    Market &kept = m_markets[market];
    kept.fine.push_back(point);
    // The five-minute point is the last price of its five minutes.
    if (!kept.coarse.empty() && kept.coarse.back().time / kCoarseStep == time / kCoarseStep) {
        kept.coarse.back() = point;
    } else {
        kept.coarse.push_back(point);
    }
}

void PriceHistory::prune(qint64 time)
{
    for (Market &market : m_markets) {
        while (!market.fine.empty() && market.fine.front().time <= time - kDay) {
            market.fine.pop_front();
            ++market.fineDropped;
        }
        while (!market.coarse.empty() &&
               market.coarse.front().time / kCoarseStep < (time - kCoarseSpan) / kCoarseStep) {
            market.coarse.pop_front();
            ++market.coarseDropped;
        }
    }
}

void PriceHistory::record(const PriceCycle &cycle)
{
    record(QList<PriceCycle>{cycle});
}

void PriceHistory::record(const QList<PriceCycle> &cycles)
{
    QList<PriceCycle> taken;
    {
        QWriteLocker lock(&m_lock);
        for (const PriceCycle &cycle : cycles) {
            if (cycle.time <= m_lastCycle) {
                continue;
            }
            m_lastCycle = cycle.time;
            for (const PriceCycle::Price &price : cycle.prices) {
                if (price.known()) {
                    take(price.market, {cycle.time, price.usd, price.cny}, cycle.time);
                }
            }
            taken.append(cycle);
        }
        if (taken.isEmpty()) {
            return;
        }
        prune(m_lastCycle);
        ++m_version;
    }
    // Written outside the lock: requests go on being answered meanwhile.
    if (m_database) {
        QString error;
        if (!m_database->write(taken, kCoarseStep, m_lastCycle - kDay + 1,
                               m_lastCycle - kCoarseSpan, &error)) {
            qWarning().noquote() << QStringLiteral("history: not stored: %1").arg(error);
        }
    }
}

std::vector<HistoryPoint> PriceHistory::points(const QString &market, HistoryRange::Range range,
                                               qint64 step) const
{
    // A range is the span up to now, its first second excluded.
    const qint64 since = m_clock() - HistoryRange::span(range) + 1;
    std::vector<HistoryPoint> points;
    QReadLocker lock(&m_lock);
    const auto kept = m_markets.constFind(market);
    if (kept == m_markets.cend()) {
        return points;
    }
    const std::deque<HistoryPoint> &tier =
        range == HistoryRange::Range::Day ? kept->fine : kept->coarse;
    const auto first =
        std::lower_bound(tier.begin(), tier.end(), since,
                         [](const HistoryPoint &point, qint64 time) { return point.time < time; });
    const auto count = qsizetype(tier.end() - first);
    // A cycle shorter than the answer's finest resolution is thinned as a step would.
    if (count > kMostPoints) {
        step = std::max(step, (HistoryRange::span(range) + kMostPoints - 1) / kMostPoints);
    }
    if (step <= 1) {
        points.assign(first, tier.end());
        return points;
    }
    points.reserve(size_t(std::min(count, HistoryRange::span(range) / step + 1)));
    for (auto it = first; it != tier.end(); ++it) {
        const auto next = it + 1;
        if (next == tier.end() || next->time / step != it->time / step) {
            points.push_back(*it);
        }
    }
    if (qsizetype(points.size()) > kMostPoints) {
        points.erase(points.begin(), points.end() - kMostPoints);
    }
    return points;
}

PriceHistory::Series PriceHistory::series(const QString &market, HistoryRange::Range range) const
{
    const qint64 since = m_clock() - HistoryRange::span(range) + 1;
    Series series;
    QReadLocker lock(&m_lock);
    const auto kept = m_markets.constFind(market);
    if (kept == m_markets.cend()) {
        return series;
    }
    const bool day = range == HistoryRange::Range::Day;
    const std::deque<HistoryPoint> &tier = day ? kept->fine : kept->coarse;
    const auto first =
        std::lower_bound(tier.begin(), tier.end(), since,
                         [](const HistoryPoint &point, qint64 time) { return point.time < time; });
    auto from = first;
    if (tier.end() - first > kMostPoints) {
        // Thinned as points() would: a step dividing the five minutes keeps
        // every five-minute point, and only the newest kMostPoints are answered.
        const qint64 step = (HistoryRange::span(range) + kMostPoints - 1) / kMostPoints;
        if (day || kCoarseStep % step != 0) {
            series.thinned = true;
            return series;
        }
        from = tier.end() - kMostPoints;
    }
    series.first = (day ? kept->fineDropped : kept->coarseDropped) + (from - tier.begin());
    series.points.assign(from, tier.end());
    return series;
}

qsizetype PriceHistory::size() const
{
    QReadLocker lock(&m_lock);
    qsizetype size = 0;
    for (const Market &market : m_markets) {
        size += qsizetype(market.fine.size() + market.coarse.size());
    }
    return size;
}
