#pragma once

#include "market/FetchError.h"
#include "market/MarketQuote.h"

#include <QByteArray>
#include <QObject>
#include <QUrl>
#include <functional>
#include <optional>

class HttpClient;

// The client of the ticker server: one GET of "get_user_tickers", decoded
// into a ticker snapshot. No state between fetches, no retry.
class TickerClient : public QObject
{
    Q_OBJECT

public:
    using SuccessCallback = std::function<void(const TickerSnapshot &snapshot)>;
    using FailureCallback = std::function<void(const FetchError &error)>;

    // $TARVEX_BASE_URL when set, else the user's own server socket where
    // there is one, else the build-time base URL (TickerServerAddress).
    static QUrl defaultBaseUrl();
    // An http(s) address with a host, or unix:/path/to/socket[:/path/]
    // (HttpBaseUrl): anything else cannot be fetched from.
    static bool isUsableBaseUrl(const QUrl &baseUrl);
    // Scheme, host and port of a base URL, no closing "/": the Origin header.
    static QByteArray originOf(const QUrl &baseUrl);
    explicit TickerClient(const QUrl &baseUrl, QObject *parent = nullptr);
    ~TickerClient() override;

    HttpClient &httpClient() { return *m_httpClient; }
    QUrl baseUrl() const;
    // From the next fetch on; one under way is dropped (neither callback
    // runs), and the client's own settings (deadline, body cap) start anew.
    void setBaseUrl(const QUrl &baseUrl);

    // Starts one fetch and returns at once. Exactly one of the two runs, on
    // the main thread (neither once the client is gone): `success` for a
    // reply that decodes as a ticker document; for anything else the
    // "faild:<reason>" line is logged and `failure` runs.
    void fetch(SuccessCallback success, FailureCallback failure);

    // The ticker document decoder; nothing when the body is not a JSON object.
    static std::optional<TickerSnapshot> decodeTickerDocument(const QByteArray &body,
                                                              QString *error = nullptr);

private:
    static void reportFailure(const FetchError &error, const FailureCallback &failure);

    HttpClient *m_httpClient = nullptr;
};
