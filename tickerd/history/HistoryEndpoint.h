#pragma once

#include "history/HistoryRange.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QStringList>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

class GzipSplicer;
class PriceHistory;
struct HistoryPoint;

// GET /history?markets=okcoin,okcoin_ltc&range=24h[&step=300]: the history
// document of up to kMostMarkets markets over one range, at every point kept
// or one per step (docs/history-document.md). This
// reads the request's parameters and writes the document; the server adds
// the encoding, the ETag and the caching rule.
class HistoryEndpoint
{
public:
    static constexpr auto kPath = "/history";
    static constexpr qsizetype kMostMarkets = 12;

    struct Query
    {
        QStringList markets;
        HistoryRange::Range range = HistoryRange::Range::Day;
        // step=SECONDS: one point per step (the last of it); 0 for every point kept.
        qint64 step = 0;
        // The same for every request that asks the same: names the answer in a cache.
        QByteArray key;
    };
    struct Refusal
    {
        QByteArray reason; // one line, for a 400
    };

    // `cycleSeconds`: how often the history takes a cycle, its finest resolution.
    HistoryEndpoint(const PriceHistory &history, int cycleSeconds);

    // The request's parameters, as decoded: names and values.
    static std::variant<Query, Refusal>
    parse(const QList<QPair<QByteArray, QByteArray>> &parameters);

    // The document for a query, as the history holds it now.
    QByteArray document(const Query &query) const;

    // The same document as document(), plain or gzip-compressed at zlib's
    // `level`. At every point the text, and its compression, of a series'
    // older points are kept from one answer to the next, in chunks that never
    // change while they are kept: only the newest points and the chunk at the
    // front, partly fallen out of the range, are written and compressed anew.
    QByteArray encoded(const Query &query, bool gzip, int level) const;

    // Changes whenever a document may change.
    quint64 version() const;
    // How long an answer may be reused: one cycle.
    int maxAgeSeconds() const { return m_cycleSeconds; }

    // Points of a series written and compressed together, and kept.
    static constexpr qint64 kChunkPoints = 256;

private:
    struct Chunk;
    using Chunks = std::map<qint64, std::shared_ptr<const Chunk>>; // by place / kChunkPoints

    void writeHead(std::string &out, const Query &query) const;
    // Chunks [firstChunk, endChunk) of one array of a series whose points start
    // at place `first`, made where missing; those before firstChunk are let go.
    std::vector<std::shared_ptr<const Chunk>> chunks(const QString &key, qint64 firstChunk,
                                                     qint64 endChunk,
                                                     const std::vector<HistoryPoint> &points,
                                                     qint64 first, int array,
                                                     GzipSplicer &splicer) const;

    const PriceHistory &m_history;
    int m_cycleSeconds;
    mutable QMutex m_chunksMutex;
    mutable QHash<QString, Chunks> m_chunks; // by market, tier and array
};
