#include "history/HistoryEndpoint.h"

#include "history/GzipSplicer.h"
#include "history/PriceHistory.h"
#include "market/MarketCatalogue.h"
#include "net/ZlibCodec.h"

#include <QMutexLocker>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace {

// A value from the request, as a reason may quote it: printable ASCII, cut short.
QByteArray quoted(const QByteArray &value)
{
    constexpr qsizetype kShown = 40;
    QByteArray shown;
    for (const char c : value.left(kShown)) {
        const auto byte = static_cast<unsigned char>(c);
        shown += byte >= 0x20 && byte < 0x7f ? c : '?';
    }
    return '"' + shown + (value.size() > kShown ? "...\"" : "\"");
}

void appendNumber(std::string &out, qint64 number)
{
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, number).ptr;
    out.append(buffer, end);
}

void appendPrice(std::string &out, double price)
{
    if (std::isnan(price) || std::isinf(price)) {
        out += "null";
        return;
    }
    // Most prices are whole cents: written from the integer, as the shortest
    // form would write them ("87412.5", "615476.37", "87400"), at a third of its cost.
    const double hundredths = price * 100;
    if (std::abs(price) < 1e13 && hundredths == std::round(hundredths) &&
        double(qint64(hundredths)) / 100 == price) {
        const auto cents = qint64(hundredths);
        const qint64 whole = cents / 100;
        const auto fraction = int(std::abs(cents % 100));
        if (cents < 0 && whole == 0) {
            out += '-';
        }
        appendNumber(out, whole);
        if (fraction != 0) {
            out += '.';
            out += char('0' + fraction / 10);
            if (fraction % 10 != 0) {
                out += char('0' + fraction % 10);
            }
        }
        return;
    }
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, price).ptr;
    out.append(buffer, end);
}

// The arrays of a series, in the document's order.
constexpr const char *kArrays[] = {R"("time":[)", R"("usd":[)", R"("cny":[)"};

void appendValue(std::string &out, const HistoryPoint &point, int array)
{
    if (array == 0) {
        appendNumber(out, point.time);
    } else {
        appendPrice(out, array == 1 ? point.usd : point.cny);
    }
}

} // namespace

struct HistoryEndpoint::Chunk
{
    std::string text; // every value followed by a comma
    GzipSplicer::Piece deflated;
};

HistoryEndpoint::HistoryEndpoint(const PriceHistory &history, int cycleSeconds)
    : m_history(history)
    , m_cycleSeconds(std::max(1, cycleSeconds))
{}

quint64 HistoryEndpoint::version() const
{
    return m_history.version();
}

std::variant<HistoryEndpoint::Query, HistoryEndpoint::Refusal>
HistoryEndpoint::parse(const QList<QPair<QByteArray, QByteArray>> &parameters)
{
    std::optional<QByteArray> markets;
    std::optional<QByteArray> range;
    std::optional<QByteArray> step;
    for (const auto &[name, value] : parameters) {
        // Other parameters are for later versions: ignored, as unknown members are.
        std::optional<QByteArray> *slot = name == "markets" ? &markets
                                          : name == "range" ? &range
                                          : name == "step"  ? &step
                                                            : nullptr;
        if (slot == nullptr) {
            continue;
        }
        if (slot->has_value()) {
            return Refusal{"parameter " + name + " given twice"};
        }
        *slot = value;
    }
    Query query;
    if (range) {
        const auto named = HistoryRange::named(*range);
        if (!named) {
            return Refusal{"bad range " + quoted(*range) + " (24h, 7d or 30d)"};
        }
        query.range = *named;
    }
    if (step) {
        bool ok = false;
        query.step = step->toLongLong(&ok);
        // Digits only: a sign, a blank or a fraction is no step.
        const bool digits =
            std::all_of(step->cbegin(), step->cend(), [](char c) { return c >= '0' && c <= '9'; });
        if (!ok || !digits || query.step < 1 || query.step > HistoryRange::span(query.range)) {
            return Refusal{"bad step " + quoted(*step) + " (1 to " +
                           QByteArray::number(HistoryRange::span(query.range)) + " seconds)"};
        }
    }
    if (!markets || markets->isEmpty()) {
        return Refusal{"no markets (markets=KEY,KEY,...)"};
    }
    const QList<QByteArray> keys = markets->split(',');
    if (keys.size() > kMostMarkets) {
        return Refusal{"too many markets: " + QByteArray::number(keys.size()) + " (at most " +
                       QByteArray::number(kMostMarkets) + ")"};
    }
    static const QStringList known = MarketCatalogue::marketKeys();
    for (const QByteArray &key : keys) {
        const QString market = QString::fromLatin1(key);
        if (key.isEmpty() || !known.contains(market)) {
            return Refusal{"unknown market " + quoted(key)};
        }
        if (query.markets.contains(market)) {
            return Refusal{"market " + quoted(key) + " named twice"};
        }
        query.markets.append(market);
    }
    query.key = query.markets.join(u',').toLatin1() + ' ' + HistoryRange::name(query.range) + ' ' +
                QByteArray::number(query.step);
    return query;
}

void HistoryEndpoint::writeHead(std::string &out, const Query &query) const
{
    const qint64 to = m_history.now();
    const qint64 span = HistoryRange::span(query.range);
    const qint64 kept = query.range == HistoryRange::Range::Day
                            ? std::max<qint64>(m_cycleSeconds, span / PriceHistory::kMostPoints)
                            : HistoryRange::kCoarseStep;
    const qint64 resolution = std::max(kept, query.step);

    out += R"({"range":")";
    out += HistoryRange::name(query.range);
    out += R"(","from":)";
    appendNumber(out, to - span);
    out += R"(,"to":)";
    appendNumber(out, to);
    out += R"(,"resolution":)";
    appendNumber(out, resolution);
    out += R"(,"markets":{)";
}

QByteArray HistoryEndpoint::document(const Query &query) const
{
    std::string out;
    writeHead(out, query);
    for (qsizetype m = 0; m < query.markets.size(); ++m) {
        const std::vector<HistoryPoint> points =
            m_history.points(query.markets[m], query.range, query.step);
        // A time is at most 11 characters, a price rarely more than 10.
        out.reserve(out.size() + 40 * points.size() + 64);
        if (m > 0) {
            out += ',';
        }
        out += '"';
        out += query.markets[m].toStdString();
        out += R"(":{"time":[)";
        for (size_t i = 0; i < points.size(); ++i) {
            if (i > 0) {
                out += ',';
            }
            appendNumber(out, points[i].time);
        }
        out += R"(],"usd":[)";
        for (size_t i = 0; i < points.size(); ++i) {
            if (i > 0) {
                out += ',';
            }
            appendPrice(out, points[i].usd);
        }
        out += R"(],"cny":[)";
        for (size_t i = 0; i < points.size(); ++i) {
            if (i > 0) {
                out += ',';
            }
            appendPrice(out, points[i].cny);
        }
        out += "]}";
    }
    out += "}}";
    return QByteArray(out.data(), qsizetype(out.size()));
}

QByteArray HistoryEndpoint::encoded(const Query &query, bool gzip, int level) const
{
    const auto plainly = [&] {
        const QByteArray json = document(query);
        return gzip ? ZlibCodec::compress(json, ZlibCodec::Format::Gzip, level) : json;
    };
    // A step, or a cycle so short that the range is thinned, leaves no point
    // at a place of its own: such a document is written whole.
    if (query.step > 1) {
        return plainly();
    }
    std::vector<PriceHistory::Series> series;
    series.reserve(size_t(query.markets.size()));
    for (const QString &market : query.markets) {
        series.push_back(m_history.series(market, query.range));
        if (series.back().thinned) {
            return plainly();
        }
    }

    GzipSplicer splicer(level);
    std::string out; // for gzip: the text since the last chunk
    const auto putChunk = [&](const Chunk &chunk) {
        if (gzip) {
            splicer.append(out);
            out.clear();
            splicer.append(chunk.deflated);
        } else {
            out += chunk.text;
        }
    };
    if (!gzip) {
        qsizetype points = 0;
        for (const PriceHistory::Series &one : series) {
            points += qsizetype(one.points.size());
        }
        out.reserve(size_t(40 * points + 64 * query.markets.size() + 128));
    }
    writeHead(out, query);
    // The chunks of each range apart: one range's front is not another's.
    const QLatin1StringView range(HistoryRange::name(query.range));
    for (qsizetype m = 0; m < query.markets.size(); ++m) {
        const std::vector<HistoryPoint> &points = series[size_t(m)].points;
        const qint64 first = series[size_t(m)].first;
        const auto count = qint64(points.size());
        if (m > 0) {
            out += ',';
        }
        out += '"';
        out += query.markets[m].toStdString();
        out += R"(":{)";
        for (int array = 0; array < 3; ++array) {
            out += array == 0 ? "" : ",";
            out += kArrays[array];
            // Kept: the whole chunks in the range but for the one with the newest point.
            const qint64 firstChunk = (first + kChunkPoints - 1) / kChunkPoints;
            const qint64 endChunk = count == 0 ? firstChunk : (first + count - 1) / kChunkPoints;
            std::vector<std::shared_ptr<const Chunk>> kept;
            if (endChunk > firstChunk) {
                kept = chunks(query.markets[m] + u'/' + range + u'/' + QChar(u'0' + array),
                              firstChunk, endChunk, points, first, array, splicer);
            }
            qint64 i = 0;
            while (i < count) {
                const qint64 place = first + i;
                if (place % kChunkPoints == 0 && place / kChunkPoints < endChunk) {
                    putChunk(*kept[size_t(place / kChunkPoints - firstChunk)]);
                    i += kChunkPoints;
                    continue;
                }
                appendValue(out, points[size_t(i)], array);
                if (++i < count) {
                    out += ',';
                }
            }
            out += ']';
        }
        out += '}';
    }
    out += "}}";
    if (!gzip) {
        return QByteArray(out.data(), qsizetype(out.size()));
    }
    splicer.append(out);
    return splicer.finish();
}

std::vector<std::shared_ptr<const HistoryEndpoint::Chunk>>
HistoryEndpoint::chunks(const QString &key, qint64 firstChunk, qint64 endChunk,
                        const std::vector<HistoryPoint> &points, qint64 first, int array,
                        GzipSplicer &splicer) const
{
    std::vector<std::shared_ptr<const Chunk>> found(size_t(endChunk - firstChunk));
    {
        QMutexLocker lock(&m_chunksMutex);
        Chunks &kept = m_chunks[key];
        kept.erase(kept.begin(), kept.lower_bound(firstChunk)); // fallen out of every range
        for (auto it = kept.lower_bound(firstChunk); it != kept.end() && it->first < endChunk;
             ++it) {
            found[size_t(it->first - firstChunk)] = it->second;
        }
    }
    // Made without the lock; another request may make the same chunk meanwhile,
    // to the same bytes.
    std::vector<std::pair<qint64, std::shared_ptr<const Chunk>>> made;
    for (qint64 c = firstChunk; c < endChunk; ++c) {
        if (found[size_t(c - firstChunk)]) {
            continue;
        }
        auto chunk = std::make_shared<Chunk>();
        chunk->text.reserve(size_t(12 * kChunkPoints));
        const qint64 from = c * kChunkPoints - first;
        for (qint64 i = from; i < from + kChunkPoints; ++i) {
            appendValue(chunk->text, points[size_t(i)], array);
            chunk->text += ',';
        }
        chunk->deflated = splicer.piece(chunk->text);
        found[size_t(c - firstChunk)] = chunk;
        made.emplace_back(c, std::move(chunk));
    }
    if (!made.empty()) {
        QMutexLocker lock(&m_chunksMutex);
        Chunks &kept = m_chunks[key];
        for (auto &[c, chunk] : made) {
            kept.emplace(c, std::move(chunk));
        }
    }
    return found;
}
