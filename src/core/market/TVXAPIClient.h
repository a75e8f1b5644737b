#pragma once

#include "market/TVXAgent.h"

#include <QByteArray>
#include <QObject>
#include <QUrl>
#include <functional>
#include <optional>

class HttpClient;

// The client of the ticker server: one GET of "get_user_tickers", decoded
// into a ticker snapshot. No state between fetches, no retry.
class TVXAPIClient : public QObject
{
    Q_OBJECT

public:
    using SuccessCallback =
        std::function<void(const TVXAgentMap &records, const TickerValue &updateTime)>;

    // The build-time base URL, overridden by $TARVEX_BASE_URL when set.
    static QUrl defaultBaseUrl();
    // An http(s) address with a host, or unix:/path/to/socket[:/path/]
    // (HttpBaseUrl): anything else cannot be fetched from.
    static bool isUsableBaseUrl(const QUrl &baseUrl);
    // Scheme, host and port of a base URL, no closing "/": the Origin header.
    static QByteArray originOf(const QUrl &baseUrl);
    // Created on first use with defaultBaseUrl().
    static TVXAPIClient &sharedClient();

    explicit TVXAPIClient(const QUrl &baseUrl, QObject *parent = nullptr);
    ~TVXAPIClient() override;

    HttpClient &httpClient() { return *m_httpClient; }

    // Starts one fetch and returns at once. `success` runs at most once, on
    // the main thread, only for a reply that decodes as a ticker document.
    // Anything else logs "faild:<description>" and emits fetchFailed().
    void getAllDataSuccess(SuccessCallback success);

    // The ticker document decoder; nothing when the body is not a JSON object.
    static std::optional<TickerSnapshot> decodeTickerDocument(const QByteArray &body,
                                                              QString *error = nullptr);

Q_SIGNALS:
    // After the "faild:" line was logged, for callers that must know (the CLI).
    void fetchFailed(const QString &description);

private:
    void reportFailure(const QString &description);

    HttpClient *m_httpClient = nullptr;
};
