#pragma once

#include "LoopbackHttpServer.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

// One loopback server standing in for every live source at once: each
// documented path answers with its recorded reply from tests/data/live,
// unless a test makes a source fail, hang or change its prices.
class StandInExchanges : public QObject
{
    Q_OBJECT

public:
    explicit StandInExchanges(QObject *parent = nullptr);

    bool listen();
    QUrl baseUrl() const { return m_server.baseUrl(); }
    // Binance's one path for both pairs, as it goes on the wire.
    static constexpr char kBinancePath[] =
        "/api/v3/ticker/24hr?symbols=%5B%22BTCUSDT%22,%22LTCUSDT%22%5D";

    // bitstamp, okx, htx, gate, kraken, coinbase, binance, rates: all here.
    QMap<QString, QUrl> sourceUrls() const;
    // The same as tarvex-tickerd arguments: --source NAME=URL ...
    QStringList sourceArguments() const;

    // `source` answers every request with this whole HTTP response.
    void fail(const QString &source, const QByteArray &response);
    // `source` accepts requests and never answers.
    void hang(const QString &source);
    // `source` answers with its recorded replies again.
    void recover(const QString &source);
    // The body served for one path (with its query) from now on.
    void setBody(const QString &pathAndQuery, const QByteArray &body);
    // The time the replies say their values are of (Bitstamp's "timestamp",
    // OKX's and HTX's "ts", Binance's "closeTime"): the clock's now (the wall
    // clock unless set), or for a frozen source always the same.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    void freezeTime(const QString &source, const QDateTime &at) { m_frozen.insert(source, at); }

    // Requests that reached the server, for one source or (empty) all, and
    // for one path (with its query).
    int requests(const QString &source = {}) const;
    int requestsFor(const QString &pathAndQuery) const { return m_paths.value(pathAndQuery); }

    static QByteArray recorded(const QString &file);

private:
    static QString sourceOf(const QString &pathAndQuery);
    // `body` with its times set to `at`.
    static QByteArray stamped(QByteArray body, const QDateTime &at);
    void answer(QTcpSocket *socket, const QByteArray &head);

    LoopbackHttpServer m_server;
    QMap<QString, QByteArray> m_bodies;   // by path and query
    QMap<QString, QByteArray> m_failures; // by source
    QStringList m_hanging;
    QMap<QString, int> m_requests; // by source
    std::function<QDateTime()> m_clock;
    QMap<QString, QDateTime> m_frozen; // by source
    QMap<QString, int> m_paths;        // by path and query
};
