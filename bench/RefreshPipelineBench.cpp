// The refresh pipeline without the network: decode the ticker document,
// update the market table, compute the status text, run the alert check.
// Compared with QJsonDocument::fromJson alone on the same bytes.

#include "alerts/AlertCheck.h"
#include "alerts/AlertRuleStore.h"
#include "events/NotificationCenter.h"
#include "market/TVXAPIClient.h"
#include "market/TVXData.h"
#include "presentation/MarketTableModel.h"
#include "presentation/StatusText.h"
#include "settings/DefaultSettings.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsStore.h"
#include "tickerd/documents/TickerDocumentGenerator.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>

namespace {

// The bundled server's document for its nineteen markets, or that document
// repeated under new market keys until it holds `markets` entries.
QByteArray tickerDocument(int markets)
{
    TickerDocumentGenerator generator(42);
    generator.next(QDateTime::fromSecsSinceEpoch(1387353600));
    QJsonObject document = generator.next(QDateTime::fromSecsSinceEpoch(1387353620));
    const QJsonArray base = document.value(QStringLiteral("tickers")).toArray();
    QJsonArray tickers;
    for (int i = 0; tickers.size() < markets; ++i) {
        QJsonObject entry = base.at(i % base.size()).toObject();
        if (i >= base.size()) {
            const QString key = entry.value(QStringLiteral("exchange_alias")).toString();
            // Keep the coin suffix last, so the LTC rule still sorts the copies.
            const QString copy = key.endsWith(u"ltc")
                                     ? key.chopped(3) + QString::number(i) + QStringLiteral("ltc")
                                     : key + QString::number(i);
            entry.insert(QStringLiteral("exchange_alias"), copy);
        }
        tickers.append(entry);
    }
    document.insert(QStringLiteral("tickers"), tickers);
    return QJsonDocument(document).toJson(QJsonDocument::Compact);
}

const QByteArray &documentFor(int markets)
{
    static std::map<int, QByteArray> cache;
    auto it = cache.find(markets);
    if (it == cache.end()) {
        it = cache.emplace(markets, tickerDocument(markets)).first;
    }
    return it->second;
}

// A settings store with a few armed alerts that never hold, so every
// iteration does the same work.
struct Settings
{
    QTemporaryDir dir;
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<AlertRuleStore> rules;
    NotificationCenter center;

    Settings()
    {
        store = std::make_unique<SettingsStore>(dir.filePath(QStringLiteral("settings.json")));
        DefaultSettings::registerDefaults(*store);
        store->setValue(SettingsKeys::DefaultStatusItemAgent, QStringLiteral("okcoin_ltc"));
        rules = std::make_unique<AlertRuleStore>(*store);
        const QStringList names = TVXData::agentNames();
        for (int i = 0; i < 10; ++i) {
            rules->save(QStringLiteral("rule%1").arg(i), names.at(i % names.size()),
                        i % 2 ? QStringLiteral("大于") : QStringLiteral("小于"),
                        i % 3 ? QStringLiteral("RMB") : QStringLiteral("USD"),
                        i % 2 ? QStringLiteral("100000000") : QStringLiteral("0"));
        }
    }
};

// Every market of the document is a row, so the table's work grows with it.
std::unique_ptr<MarketTableModel> modelFor(const TVXAgentMap &records)
{
    QStringList btc;
    QStringList ltc;
    for (auto it = records.cbegin(); it != records.cend(); ++it) {
        (TVXData::isLitecoinKey(it.key()) ? ltc : btc).append(it.key());
    }
    return std::make_unique<MarketTableModel>(btc, ltc, DisplayCurrency::Cny);
}

// What the view asks for when it paints every row.
qint64 readCells(const MarketTableModel &model)
{
    qint64 sum = 0;
    for (int r = 0; r < model.rowCount(); ++r) {
        for (int c = 0; c < model.columnCount(); ++c) {
            sum += model.cellText(r, c).size() + model.cellColor(r, c).red();
        }
    }
    return sum;
}

void BM_JsonParse(benchmark::State &state)
{
    const QByteArray &bytes = documentFor(int(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(QJsonDocument::fromJson(bytes));
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
    state.counters["document_bytes"] = double(bytes.size());
}

void BM_Decode(benchmark::State &state)
{
    const QByteArray &bytes = documentFor(int(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(TVXAPIClient::decodeTickerDocument(bytes));
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void BM_TableModel(benchmark::State &state)
{
    const auto snapshot = TVXAPIClient::decodeTickerDocument(documentFor(int(state.range(0))));
    auto model = modelFor(snapshot->records);
    for (auto _ : state) {
        model->setRecords(snapshot->records);
        benchmark::DoNotOptimize(readCells(*model));
    }
}

void BM_StatusText(benchmark::State &state)
{
    Settings settings;
    const auto snapshot = TVXAPIClient::decodeTickerDocument(documentFor(int(state.range(0))));
    for (auto _ : state) {
        benchmark::DoNotOptimize(StatusText::fromSettings(snapshot->records, *settings.store));
    }
}

void BM_AlertCheck(benchmark::State &state)
{
    Settings settings;
    const auto snapshot = TVXAPIClient::decodeTickerDocument(documentFor(int(state.range(0))));
    int delivered = 0;
    const AlertCheck::Deliver deliver = [&delivered](const QString &, const QString &) {
        ++delivered;
    };
    for (auto _ : state) {
        AlertCheck::check(snapshot->records, *settings.rules, settings.center, deliver);
    }
    if (delivered != 0) {
        state.SkipWithError("an alert fired; the iterations did not do the same work");
    }
}

void BM_Pipeline(benchmark::State &state)
{
    Settings settings;
    const QByteArray &bytes = documentFor(int(state.range(0)));
    auto model = modelFor(TVXAPIClient::decodeTickerDocument(bytes)->records);
    const AlertCheck::Deliver deliver = [](const QString &, const QString &) {};
    for (auto _ : state) {
        const auto snapshot = TVXAPIClient::decodeTickerDocument(bytes);
        model->setRecords(snapshot->records);
        benchmark::DoNotOptimize(readCells(*model));
        benchmark::DoNotOptimize(StatusText::fromSettings(model->records(), *settings.store));
        AlertCheck::check(snapshot->records, *settings.rules, settings.center, deliver);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void markets(benchmark::internal::Benchmark *benchmark)
{
    benchmark->Arg(19)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
}

} // namespace

BENCHMARK(BM_JsonParse)->Apply(markets);
BENCHMARK(BM_Decode)->Apply(markets);
BENCHMARK(BM_TableModel)->Apply(markets);
BENCHMARK(BM_StatusText)->Apply(markets);
BENCHMARK(BM_AlertCheck)->Apply(markets);
BENCHMARK(BM_Pipeline)->Apply(markets);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
