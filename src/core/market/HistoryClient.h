#pragma once

#include "market/FetchError.h"
#include "market/PriceSeries.h"

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>

class HttpClient;

// The client of the ticker server's price history: GET /history for some
// markets over one range (several requests for more markets than one may
// name), decoded into a series per market. A server without history answers
// 404: that is `noHistory`, for "no history from this server", not an error
// to log.
class HistoryClient : public QObject
{
    Q_OBJECT

public:
    // The most markets one request may name.
    static constexpr qsizetype kMostMarkets = 12;

    struct Failure
    {
        FetchError error;
        bool noHistory = false; // the server keeps no history (404)
    };
    using SuccessCallback = std::function<void(const PriceHistoryReply &reply)>;
    using FailureCallback = std::function<void(const Failure &failure)>;

    explicit HistoryClient(const QUrl &baseUrl, QObject *parent = nullptr);
    ~HistoryClient() override;

    // "24h", "7d" or "30d".
    static bool isRange(const QString &range);
    // "此服务器不提供历史行情", in the user's language.
    static QString noHistoryText();

    // Starts the requests and returns at once: every point kept, or with a
    // `step` (seconds) the last point of each step. Exactly one callback runs,
    // on the owner's thread (none once the client is gone).
    void fetch(const QStringList &markets, const QString &range, SuccessCallback success,
               FailureCallback failure, int step = 0);

    // The document's decoder; nothing when it is not a history document.
    static std::optional<PriceHistoryReply> decode(const QByteArray &body,
                                                   QString *error = nullptr);

private:
    HttpClient *m_httpClient = nullptr;
};
