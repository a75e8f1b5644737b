// What one refresh of the tray program costs, without the network: the gzip
// body inflated, the ticker document decoded, the market table filled and
// read, the status text computed, the alert check run, and the status icon
// painted at a tray's size through the host the program uses. Compared with
// QJsonDocument::fromJson alone on the same (inflated) bytes, the decoder
// with the decoder it replaced, which went through a QJsonDocument, and with
// simdjson alone walking every value of the document (on-demand and DOM).

#include "QJsonTickerDecoder.h"
#include "alerts/AlertCheck.h"
#include "alerts/AlertRuleStore.h"
#include "documents/TickerDocumentGenerator.h"
#include "market/MarketCatalogue.h"
#include "market/TickerClient.h"
#include "market/TickerDocumentReader.h"
#include "net/HttpClient.h"
#include "net/ZlibCodec.h"
#include "popover/PopoverContent.h"
#include "presentation/MarketTableModel.h"
#include "presentation/StatusText.h"
#include "presentation/TrendColors.h"
#include "refresh/MarketFeed.h"
#include "settings/DefaultSettings.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsNotifier.h"
#include "settings/SettingsStore.h"
#include "statusbar/StatusItem.h"
#include "statusbar/TrayPresenter.h"
#include "tray/TrayIconHost.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QTemporaryDir>
#include <array>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>
#include <simdjson.h>

namespace {

constexpr int TraySide = 22;

// The bundled server's document at one of two consecutive moments, its first
// `markets` entries (19: the design's markets), or that document repeated
// under new market keys until it holds `markets` entries. Two moments, so that prices move from
// one refresh to the next as they do in the running program.
QByteArray tickerDocument(int markets, int moment)
{
    TickerDocumentGenerator generator(42);
    generator.next(QDateTime::fromSecsSinceEpoch(1387353600));
    QJsonObject document = generator.next(QDateTime::fromSecsSinceEpoch(1387353620));
    if (moment == 1) {
        document = generator.next(QDateTime::fromSecsSinceEpoch(1387353640));
    }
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

struct Bodies
{
    std::array<QByteArray, 2> json;
    std::array<QByteArray, 2> gzip;
};

const Bodies &bodiesFor(int markets)
{
    static std::map<int, Bodies> cache;
    auto it = cache.find(markets);
    if (it == cache.end()) {
        Bodies bodies;
        for (int moment : {0, 1}) {
            bodies.json[moment] = tickerDocument(markets, moment);
            bodies.gzip[moment] = ZlibCodec::compress(bodies.json[moment], ZlibCodec::Format::Gzip);
        }
        it = cache.emplace(markets, bodies).first;
    }
    return it->second;
}

QByteArray inflated(const QByteArray &gzip)
{
    return *ZlibCodec::inflate(gzip, HttpClient::kDefaultBodyLimit, false).data;
}

// A settings store with a few armed alerts that never hold, so every
// iteration does the same work; every market of the document is a row of
// the table, so the table's work grows with it.
struct Settings
{
    QTemporaryDir dir;
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<AlertRuleStore> rules;
    SettingsNotifier notifier;

    explicit Settings(int markets)
    {
        store = std::make_unique<SettingsStore>(dir.filePath(QStringLiteral("settings.json")));
        DefaultSettings::registerDefaults(*store);
        store->setValue(SettingsKeys::StatusMarket, QStringLiteral("okcoin_ltc"));
        store->setValue(SettingsKeys::DefaultCurrency, QStringLiteral("CNY"));
        store->setValue(SettingsKeys::UserInterval, 3600.0);
        QStringList btc;
        QStringList ltc;
        const auto snapshot = TickerClient::decodeTickerDocument(bodiesFor(markets).json[0]);
        for (auto it = snapshot->records.cbegin(); it != snapshot->records.cend(); ++it) {
            (MarketCatalogue::isLitecoinKey(it.key()) ? ltc : btc).append(it.key());
        }
        store->setValue(SettingsKeys::Markets,
                        QVariantMap{{QStringLiteral("btc"), btc}, {QStringLiteral("ltc"), ltc}});
        rules = std::make_unique<AlertRuleStore>(*store);
        const QStringList names = MarketCatalogue::marketNames();
        for (int i = 0; i < 10; ++i) {
            rules->save(QStringLiteral("rule%1").arg(i), names.at(i % names.size()),
                        i % 2 ? QStringLiteral("大于") : QStringLiteral("小于"),
                        i % 3 ? QStringLiteral("RMB") : QStringLiteral("USD"),
                        i % 2 ? QStringLiteral("100000000") : QStringLiteral("0"));
        }
    }
};

// What the view asks for when it paints every row of an open popover.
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

// What an XEmbed tray does after a new icon: paint it into its slot.
QImage paintTraySlot(const QIcon &icon)
{
    QImage slot(TraySide, TraySide, QImage::Format_ARGB32_Premultiplied);
    slot.fill(Qt::transparent);
    QPainter painter(&slot);
    icon.paint(&painter, QRect(0, 0, TraySide, TraySide));
    return slot;
}

void BM_JsonParse(benchmark::State &state)
{
    const Bodies &bodies = bodiesFor(int(state.range(0)));
    int moment = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(QJsonDocument::fromJson(bodies.json[moment]));
        moment ^= 1;
    }
    state.counters["json_bytes"] = double(bodies.json[0].size());
    state.counters["gzip_bytes"] = double(bodies.gzip[0].size());
}

void BM_Inflate(benchmark::State &state)
{
    const Bodies &bodies = bodiesFor(int(state.range(0)));
    int moment = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(inflated(bodies.gzip[moment]));
        moment ^= 1;
    }
}

void BM_Decode(benchmark::State &state)
{
    const Bodies &bodies = bodiesFor(int(state.range(0)));
    int moment = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(TickerClient::decodeTickerDocument(bodies.json[moment]));
        moment ^= 1;
    }
}

// The body as the network hands it over, with room after it for the parser
// (read where it lies) or without (copied first).
QByteArray withRoom(const QByteArray &body, bool room)
{
    QByteArray copy(body.constData(), body.size());
    if (room) {
        copy.reserve(body.size() + TickerDocumentReader::kPadding);
    } else {
        copy.squeeze();
    }
    return copy;
}

void BM_DecodeInPlace(benchmark::State &state)
{
    const Bodies &bodies = bodiesFor(int(state.range(0)));
    const std::array roomy{withRoom(bodies.json[0], true), withRoom(bodies.json[1], true)};
    int moment = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(TickerClient::decodeTickerDocument(roomy[moment]));
        moment ^= 1;
    }
}

void BM_DecodeCopied(benchmark::State &state)
{
    const Bodies &bodies = bodiesFor(int(state.range(0)));
    const std::array tight{withRoom(bodies.json[0], false), withRoom(bodies.json[1], false)};
    int moment = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(TickerClient::decodeTickerDocument(tight[moment]));
        moment ^= 1;
    }
}

// Every value of the document touched: each string unescaped (member names
// too), each number read as a double.
double walk(simdjson::ondemand::value &value)
{
    namespace od = simdjson::ondemand;
    double sum = 0;
    od::json_type type{};
    if (value.type().get(type) != simdjson::SUCCESS) {
        return sum;
    }
    switch (type) {
    case od::json_type::object:
        for (auto member : value.get_object()) {
            if (member.error() != simdjson::SUCCESS) {
                break;
            }
            od::field &field = member.value_unsafe();
            std::string_view name;
            if (field.unescaped_key().get(name) == simdjson::SUCCESS) {
                sum += double(name.size());
            }
            sum += walk(field.value());
        }
        break;
    case od::json_type::array:
        for (auto element : value.get_array()) {
            if (element.error() != simdjson::SUCCESS) {
                break;
            }
            sum += walk(element.value_unsafe());
        }
        break;
    case od::json_type::string: {
        std::string_view text;
        if (value.get_string().get(text) == simdjson::SUCCESS) {
            sum += double(text.size());
        }
        break;
    }
    case od::json_type::number: {
        double number = 0;
        if (value.get_double().get(number) == simdjson::SUCCESS) {
            sum += number;
        }
        break;
    }
    case od::json_type::boolean:
    case od::json_type::null:
        sum += 1;
        break;
    }
    return sum;
}

double walk(const simdjson::dom::element &element)
{
    namespace dom = simdjson::dom;
    double sum = 0;
    switch (element.type()) {
    case dom::element_type::OBJECT:
        for (const dom::key_value_pair member : dom::object(element)) {
            sum += double(member.key.size()) + walk(member.value);
        }
        break;
    case dom::element_type::ARRAY:
        for (const dom::element item : dom::array(element)) {
            sum += walk(item);
        }
        break;
    case dom::element_type::STRING:
        sum += double(std::string_view(element).size());
        break;
    case dom::element_type::DOUBLE:
    case dom::element_type::INT64:
    case dom::element_type::UINT64:
        sum += double(element);
        break;
    default:
        sum += 1;
        break;
    }
    return sum;
}

// simdjson's on-demand parser alone: the floor of any reader built on it.
// The bodies are padded once, outside the loop.
void BM_SimdjsonOnDemand(benchmark::State &state)
{
    const Bodies &bodies = bodiesFor(int(state.range(0)));
    const std::array padded{
        simdjson::padded_string(bodies.json[0].constData(), size_t(bodies.json[0].size())),
        simdjson::padded_string(bodies.json[1].constData(), size_t(bodies.json[1].size()))};
    simdjson::ondemand::parser parser;
    int moment = 0;
    for (auto _ : state) {
        simdjson::ondemand::document document;
        simdjson::ondemand::value root;
        if (parser.iterate(padded[moment]).get(document) != simdjson::SUCCESS ||
            document.get_value().get(root) != simdjson::SUCCESS) {
            state.SkipWithError("simdjson refused the document");
            break;
        }
        benchmark::DoNotOptimize(walk(root));
        moment ^= 1;
    }
}

// simdjson's DOM parser alone, the other way to use it.
void BM_SimdjsonDom(benchmark::State &state)
{
    const Bodies &bodies = bodiesFor(int(state.range(0)));
    const std::array padded{
        simdjson::padded_string(bodies.json[0].constData(), size_t(bodies.json[0].size())),
        simdjson::padded_string(bodies.json[1].constData(), size_t(bodies.json[1].size()))};
    simdjson::dom::parser parser;
    int moment = 0;
    for (auto _ : state) {
        simdjson::dom::element root;
        if (parser.parse(padded[moment]).get(root) != simdjson::SUCCESS) {
            state.SkipWithError("simdjson refused the document");
            break;
        }
        benchmark::DoNotOptimize(walk(root));
        moment ^= 1;
    }
}

void BM_DecodeViaQJson(benchmark::State &state)
{
    const Bodies &bodies = bodiesFor(int(state.range(0)));
    int moment = 0;
    QString error;
    for (auto _ : state) {
        benchmark::DoNotOptimize(QJsonTickerDecoder::decode(bodies.json[moment], &error));
        moment ^= 1;
    }
}

void BM_TableModel(benchmark::State &state)
{
    Settings settings(int(state.range(0)));
    const Bodies &bodies = bodiesFor(int(state.range(0)));
    const std::array snapshots{TickerClient::decodeTickerDocument(bodies.json[0])->records,
                               TickerClient::decodeTickerDocument(bodies.json[1])->records};
    MarketTableModel model(*settings.store);
    int moment = 0;
    for (auto _ : state) {
        model.setRecords(snapshots[moment]);
        benchmark::DoNotOptimize(readCells(model));
        moment ^= 1;
    }
}

void BM_StatusText(benchmark::State &state)
{
    Settings settings(int(state.range(0)));
    const auto snapshot =
        TickerClient::decodeTickerDocument(bodiesFor(int(state.range(0))).json[0]);
    for (auto _ : state) {
        benchmark::DoNotOptimize(StatusText::fromSettings(snapshot->records, *settings.store));
    }
}

void BM_AlertCheck(benchmark::State &state)
{
    Settings settings(int(state.range(0)));
    const auto snapshot =
        TickerClient::decodeTickerDocument(bodiesFor(int(state.range(0))).json[0]);
    int delivered = 0;
    const AlertCheck::Deliver deliver = [&delivered](const QString &, const QString &) {
        ++delivered;
    };
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            AlertCheck::checkRules(snapshot->records, *settings.rules, deliver));
    }
    if (delivered != 0) {
        state.SkipWithError("an alert fired; the iterations did not do the same work");
    }
}

// The status item alone: a new price handed to the tray host, which paints
// the icon once at the slot's size.
void BM_StatusIcon(benchmark::State &state)
{
    auto host = std::make_unique<TrayIconHost>();
    TrayIconHost *tray = host.get();
    StatusItem popup(nullptr, QIcon(), QIcon(), QString(), std::nullopt, {std::move(host)});
    const std::array<QString, 2> texts{QStringLiteral("\uFFE5149"), QStringLiteral("\uFFE5150")};
    const std::array<QColor, 2> colors{TrendColors::statusRise(), TrendColors::fall()};
    int moment = 0;
    for (auto _ : state) {
        popup.refreshStatusItemText(texts[moment], colors[moment]);
        benchmark::DoNotOptimize(paintTraySlot(tray->icon()));
        moment ^= 1;
    }
}

// The whole refresh through the program's own feed and tray presenter: the body
// as it arrives (gzip), every step up to the icon in the tray's slot.
void BM_Refresh(benchmark::State &state)
{
    Settings settings(int(state.range(0)));
    const Bodies &bodies = bodiesFor(int(state.range(0)));
    int moment = 0;
    const MarketFeed::Fetcher fetcher = [&bodies, &moment](TickerClient::SuccessCallback done,
                                                           TickerClient::FailureCallback) {
        const auto snapshot = TickerClient::decodeTickerDocument(inflated(bodies.gzip[moment]));
        done(*snapshot);
    };
    int delivered = 0;
    MarketFeed feed(*settings.store, fetcher,
                    [&delivered](const QString &, const QString &) { ++delivered; });
    TrayIconHost *tray = nullptr;
    TrayPresenter manager(feed, settings.notifier, [&tray] {
        auto host = std::make_unique<TrayIconHost>();
        tray = host.get();
        return StatusItemPlacement(std::move(host));
    });
    manager.start();
    feed.start();
    QCoreApplication::sendPostedEvents();
    for (auto _ : state) {
        moment ^= 1;
        feed.refresh();
        // The queued alert check.
        QCoreApplication::sendPostedEvents();
        benchmark::DoNotOptimize(readCells(*manager.popoverContent()->model()));
        benchmark::DoNotOptimize(paintTraySlot(tray->icon()));
    }
    if (delivered != 0 || tray->content().text.isNull()) {
        state.SkipWithError("the iterations did not do the same work");
    }
}

// TARVEX_BENCH_ITERATIONS=N runs every benchmark exactly N times, for an
// instruction count under callgrind (bench/count-instructions.sh) rather
// than a time.
void fixedIterations(benchmark::internal::Benchmark *benchmark)
{
    const int iterations = qEnvironmentVariableIntValue("TARVEX_BENCH_ITERATIONS");
    if (iterations > 0) {
        benchmark->Iterations(iterations);
    }
}

void markets(benchmark::internal::Benchmark *benchmark)
{
    benchmark->Arg(19)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
    fixedIterations(benchmark);
}

} // namespace

BENCHMARK(BM_JsonParse)->Apply(markets);
BENCHMARK(BM_Inflate)->Apply(markets);
BENCHMARK(BM_Decode)->Apply(markets);
BENCHMARK(BM_DecodeInPlace)->Apply(markets);
BENCHMARK(BM_DecodeCopied)->Apply(markets);
BENCHMARK(BM_SimdjsonOnDemand)->Apply(markets);
BENCHMARK(BM_SimdjsonDom)->Apply(markets);
BENCHMARK(BM_DecodeViaQJson)->Apply(markets);
BENCHMARK(BM_TableModel)->Apply(markets);
BENCHMARK(BM_StatusText)->Apply(markets);
BENCHMARK(BM_AlertCheck)->Apply(markets);
BENCHMARK(BM_StatusIcon)->Unit(benchmark::kMicrosecond)->Apply(fixedIterations);
BENCHMARK(BM_Refresh)->Apply(markets);
