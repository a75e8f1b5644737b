// What the price history costs the ticker server: one /history request's
// work when its answer is not cached yet (the query read, the document
// written, gzip), written whole and as the server writes it, from chunks kept
// between answers; one poll cycle written to the database of a full month;
// and the database's size after a day of polls and at its bound.

#include "history/HistoryDatabase.h"
#include "history/HistoryEndpoint.h"
#include "history/PriceHistory.h"
#include "market/MarketCatalogue.h"
#include "net/ZlibCodec.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>

namespace {

constexpr qint64 kNow = 1798934400;
constexpr int kCycle = 10; // the default --poll-interval

// The twelve markets a live server serves.
const QStringList kLive{"bitstamp", "bter",         "okcoin",  "okcoin_ltc",
                        "bter_ltc", "huobi",        "kraken",  "kraken_ltc",
                        "coinbase", "coinbase_ltc", "binance", "binance_ltc"};

// Prices as the exchanges give them: dollars with cents, yuan at a rate.
PriceCycle cycleAt(qint64 time, const QStringList &markets)
{
    PriceCycle cycle;
    cycle.time = time;
    for (qsizetype m = 0; m < markets.size(); ++m) {
        const double base = m % 2 ? 78.0 : 87000.0;
        const double usd =
            std::round(base * (1 + 0.02 * std::sin(double(time) / 5000 + double(m))) * 100) / 100;
        cycle.prices.append({markets[m], usd, std::round(usd * 7.0412 * 100) / 100});
    }
    return cycle;
}

// Cycles from `from` (exclusive) to `to` every `step` seconds, a day per transaction.
void fill(PriceHistory &history, qint64 from, qint64 to, qint64 step, const QStringList &markets)
{
    QList<PriceCycle> cycles;
    for (qint64 t = from + step; t <= to; t += step) {
        cycles.append(cycleAt(t, markets));
        if (cycles.size() == 8640) {
            history.record(cycles);
            cycles.clear();
        }
    }
    history.record(cycles);
}

// A month of history for the twelve live markets, in memory.
PriceHistory &fullHistory()
{
    static PriceHistory history(nullptr, [] { return kNow; });
    static const bool filled = [] {
        fill(history, kNow - 30 * 86400, kNow - 86400, 300, kLive);
        fill(history, kNow - 86400, kNow, kCycle, kLive);
        return true;
    }();
    Q_UNUSED(filled);
    return history;
}

// A request whose answer is made anew: the query, the document, gzip (at
// the server's level for history), every point or one per five minutes.
void BM_HistoryAnswerMade(benchmark::State &state)
{
    const HistoryEndpoint endpoint(fullHistory(), kCycle);
    const bool gzip = state.range(0) != 0;
    const QByteArray step = QByteArray::number(state.range(1));
    qsizetype bytes = 0;
    for (auto _ : state) {
        QList<QPair<QByteArray, QByteArray>> parameters{
            {"markets", "okcoin,okcoin_ltc,kraken,kraken_ltc,binance,binance_ltc"},
            {"range", "24h"}};
        if (step != "0") {
            parameters.append({"step", step});
        }
        const auto query = std::get<HistoryEndpoint::Query>(HistoryEndpoint::parse(parameters));
        QByteArray body = endpoint.document(query);
        if (gzip) {
            body = ZlibCodec::compress(body, ZlibCodec::Format::Gzip, 1);
        }
        bytes = body.size();
        benchmark::DoNotOptimize(body);
    }
    state.counters["body_bytes"] = double(bytes);
}
BENCHMARK(BM_HistoryAnswerMade)
    ->ArgsProduct({{0, 1}, {0, 300}})
    ->ArgNames({"gzip", "step"})
    ->Unit(benchmark::kMillisecond);

// The server's way to the same answer: the text and gzip of the older points
// kept in chunks from one answer to the next. A cycle is taken before each
// answer (not timed), so a point is added and the oldest falls off, as in the
// server; the chunks are made once before, as by the first answer.
void BM_HistoryAnswerEncoded(benchmark::State &state)
{
    qint64 now = kNow;
    PriceHistory history(nullptr, [&now] { return now; });
    fill(history, now - 86400, now, kCycle, kLive);
    const HistoryEndpoint endpoint(history, kCycle);
    const bool gzip = state.range(0) != 0;
    const QList<QPair<QByteArray, QByteArray>> parameters{
        {"markets", "okcoin,okcoin_ltc,kraken,kraken_ltc,binance,binance_ltc"}, {"range", "24h"}};
    benchmark::DoNotOptimize(endpoint.encoded(
        std::get<HistoryEndpoint::Query>(HistoryEndpoint::parse(parameters)), gzip, 1));
    qsizetype bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        now += kCycle;
        history.record(cycleAt(now, kLive));
        state.ResumeTiming();
        const auto query = std::get<HistoryEndpoint::Query>(HistoryEndpoint::parse(parameters));
        const QByteArray body = endpoint.encoded(query, gzip, 1);
        bytes = body.size();
        benchmark::DoNotOptimize(body);
    }
    state.counters["body_bytes"] = double(bytes);
}
BENCHMARK(BM_HistoryAnswerEncoded)
    ->ArgsProduct({{0, 1}})
    ->ArgNames({"gzip"})
    ->Unit(benchmark::kMillisecond);

// The document alone, for 6 markets over the three ranges and for a full table.
void BM_HistoryDocument(benchmark::State &state)
{
    const HistoryEndpoint endpoint(fullHistory(), kCycle);
    static const char *const ranges[] = {"24h", "7d", "30d"};
    const QByteArray markets = state.range(1) == 12
                                   ? kLive.join(u',').toLatin1()
                                   : "okcoin,okcoin_ltc,kraken,kraken_ltc,binance,binance_ltc";
    const auto query = std::get<HistoryEndpoint::Query>(
        HistoryEndpoint::parse({{"markets", markets}, {"range", ranges[state.range(0)]}}));
    qsizetype bytes = 0;
    for (auto _ : state) {
        const QByteArray body = endpoint.document(query);
        bytes = body.size();
        benchmark::DoNotOptimize(body);
    }
    state.counters["body_bytes"] = double(bytes);
}
BENCHMARK(BM_HistoryDocument)
    ->ArgsProduct({{0, 1, 2}, {6, 12}})
    ->ArgNames({"range", "markets"})
    ->Unit(benchmark::kMillisecond);

// One poll cycle of the twelve live markets into the database of a full
// month: its points, the five-minute points, the pruning, one transaction.
void BM_HistoryCycleWritten(benchmark::State &state)
{
    QTemporaryDir dir;
    qint64 now = kNow;
    QString message;
    PriceHistory history(HistoryDatabase::open(dir.filePath("history.sqlite"), &message),
                         [&now] { return now; });
    fill(history, now - 30 * 86400, now - 86400, 300, kLive);
    fill(history, now - 86400, now, kCycle, kLive);
    for (auto _ : state) {
        now += kCycle;
        history.record(cycleAt(now, kLive));
    }
}
BENCHMARK(BM_HistoryCycleWritten)->Unit(benchmark::kMicrosecond);

// The database's size on disk (the file and its write-ahead log) after a
// day of polls at the default interval, and at its bound: a month and a day.
void BM_HistoryDatabaseSize(benchmark::State &state)
{
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString path = dir.filePath("history.sqlite");
        qint64 now = kNow - 40 * 86400;
        QString message;
        auto history = std::make_unique<PriceHistory>(HistoryDatabase::open(path, &message),
                                                      [&now] { return now; });
        const auto size = [&path] {
            return double(QFileInfo(path).size() + QFileInfo(path + "-wal").size());
        };
        // A day of polls, one transaction each, as the live server writes them.
        for (int i = 0; i < 8640; ++i) {
            now += kCycle;
            history->record(cycleAt(now, kLive));
        }
        state.counters["day_MB"] = size() / 1e6;
        state.counters["day_wal_MB"] = double(QFileInfo(path + "-wal").size()) / 1e6;
        // The month at five minutes (a day per transaction, to be quick),
        // then two days more of polls: past the bound, the file stops growing.
        fill(*history, now, now + 30 * 86400, 300, kLive);
        now += 30 * 86400;
        for (int i = 0; i < 2 * 8640; ++i) {
            now += kCycle;
            history->record(cycleAt(now, kLive));
        }
        state.counters["month_MB"] = size() / 1e6;
        state.counters["points"] = double(history->size());
        history.reset(); // the last connection checkpoints the log into the file
        state.counters["month_closed_MB"] = double(QFileInfo(path).size()) / 1e6;
    }
}
BENCHMARK(BM_HistoryDatabaseSize)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
