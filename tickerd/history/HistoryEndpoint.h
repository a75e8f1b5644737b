#pragma once

#include "history/HistoryRange.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QStringList>
#include <variant>

class PriceHistory;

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

    // Changes whenever a document may change.
    quint64 version() const;
    // How long an answer may be reused: one cycle.
    int maxAgeSeconds() const { return m_cycleSeconds; }

private:
    const PriceHistory &m_history;
    int m_cycleSeconds;
};
