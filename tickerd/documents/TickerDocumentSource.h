#pragma once

#include <QByteArray>
#include <QtGlobal>

// What the ticker server answers GET /get_user_tickers with: the simulated
// random walk, a fixed fixture, or the live feed. The server may call these
// from threads of its own, so implementations are thread-safe.
class TickerDocumentSource
{
public:
    struct Document
    {
        QByteArray json; // compact JSON
        // Changes whenever `json` changes: the same version always carries the
        // same bytes, so the server can keep its compressed copy and ETag.
        quint64 version = 0;
    };

    virtual ~TickerDocumentSource() = default;

    virtual Document current() = 0;
    // How long a client or a cache in front may reuse an answer, in seconds;
    // 0 for a document that is new at every request.
    virtual int maxAgeSeconds() const = 0;
};
