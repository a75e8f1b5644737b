// The 走势 column and the history behind it, without the network: the twelve
// sparklines of a full table drawn as the popover's delegate draws them (laid
// out once per day fetched, stroked at every repaint), and the history
// document of a full table read as the feed reads it, beside
// QJsonDocument::fromJson on the same bytes.
#include "market/HistoryDocumentReader.h"
#include "popover/MarketTableDelegate.h"
#include "popover/PopoverContent.h"
#include "presentation/Sparkline.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cmath>
#include <random>

namespace {

constexpr int kMarkets = 12;
constexpr qint64 kTo = 1798934400;
constexpr qint64 kDay = 86400;

// A day of a random walk at `step` seconds, as the server keeps it.
PriceSeries walk(int step, unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> move(0, 0.0008);
    PriceSeries series;
    double price = 87000;
    for (qint64 time = kTo - kDay + step; time <= kTo; time += step) {
        price *= 1 + move(random);
        series.times.append(time);
        series.usd.append(std::round(price * 100) / 100);
        series.cny.append(std::round(price * 709) / 100);
    }
    return series;
}

QList<PriceSeries> table(int step)
{
    QList<PriceSeries> all;
    for (int i = 0; i < kMarkets; ++i) {
        all.append(walk(step, unsigned(i + 1)));
    }
    return all;
}

// Where the twelve cells of the column are, in the popover's table.
QRectF cellRect(int row)
{
    const QRect cell(0, row * PopoverContent::kRowPitch, PopoverContent::kTrendColumnWidth,
                     PopoverContent::kRowPitch);
    return MarketTableDelegate::drawnRect(cell);
}

QImage column()
{
    QImage image(PopoverContent::kTrendColumnWidth, PopoverContent::kRowPitch * kMarkets,
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(QRgb(0x444444)));
    return image;
}

// A repaint of the open popover: the twelve lines laid out before.
void BM_SparklinesPaint(benchmark::State &state)
{
    const QList<PriceSeries> series = table(int(state.range(0)));
    QList<Sparkline> lines;
    for (int row = 0; row < kMarkets; ++row) {
        lines.append(Sparkline::layout(series.at(row), DisplayCurrency::Cny, cellRect(row), kTo,
                                       int(state.range(0))));
    }
    QImage image = column();
    for (auto _ : state) {
        QPainter painter(&image);
        for (int row = 0; row < kMarkets; ++row) {
            MarketTableDelegate::paintSparkline(painter, lines.at(row),
                                                Sparkline::lineColor(row % 3 - 1));
        }
    }
    benchmark::DoNotOptimize(image.constBits());
}

// A new day from the server: the twelve laid out, then painted.
void BM_SparklinesLayoutAndPaint(benchmark::State &state)
{
    const QList<PriceSeries> series = table(int(state.range(0)));
    QImage image = column();
    for (auto _ : state) {
        QPainter painter(&image);
        for (int row = 0; row < kMarkets; ++row) {
            const Sparkline line = Sparkline::layout(series.at(row), DisplayCurrency::Cny,
                                                     cellRect(row), kTo, int(state.range(0)));
            MarketTableDelegate::paintSparkline(painter, line, Sparkline::lineColor(row % 3 - 1));
        }
    }
    benchmark::DoNotOptimize(image.constBits());
}

QByteArray document(int step)
{
    QJsonObject markets;
    const QList<PriceSeries> series = table(step);
    for (int i = 0; i < kMarkets; ++i) {
        QJsonArray times, usd, cny;
        for (qsizetype p = 0; p < series.at(i).size(); ++p) {
            times.append(series.at(i).times.at(p));
            usd.append(series.at(i).usd.at(p));
            cny.append(series.at(i).cny.at(p));
        }
        markets.insert(QStringLiteral("m%1").arg(i),
                       QJsonObject{{"time", times}, {"usd", usd}, {"cny", cny}});
    }
    return QJsonDocument(QJsonObject{{"range", "24h"},
                                     {"from", kTo - kDay},
                                     {"to", kTo},
                                     {"resolution", step},
                                     {"markets", markets}})
        .toJson(QJsonDocument::Compact);
}

void BM_HistoryRead(benchmark::State &state)
{
    const QByteArray body = document(int(state.range(0)));
    for (auto _ : state) {
        const HistoryDocumentReader::Result read = HistoryDocumentReader::read(body);
        if (!read.reply) {
            state.SkipWithError("the document did not read");
        }
        benchmark::DoNotOptimize(read.reply);
    }
    state.counters["bytes"] = double(body.size());
}

void BM_HistoryFromJson(benchmark::State &state)
{
    const QByteArray body = document(int(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(QJsonDocument::fromJson(body));
    }
}

// Seconds between points: the day at ten seconds, and at five minutes.
void steps(benchmark::internal::Benchmark *benchmark)
{
    benchmark->Arg(10)->Arg(300)->Unit(benchmark::kMicrosecond);
}

} // namespace

BENCHMARK(BM_SparklinesPaint)->Apply(steps);
BENCHMARK(BM_SparklinesLayoutAndPaint)->Apply(steps);
BENCHMARK(BM_HistoryRead)->Apply(steps);
BENCHMARK(BM_HistoryFromJson)->Apply(steps);
