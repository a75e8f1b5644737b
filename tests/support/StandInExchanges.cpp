#include "StandInExchanges.h"

#include "TestSupport.h"

#include <QFile>
#include <QRegularExpression>
#include <QTcpSocket>

StandInExchanges::StandInExchanges(QObject *parent)
    : QObject(parent)
{
    m_bodies = {
        {"/api/v2/ticker/btcusd/", recorded("bitstamp-ticker.json")},
        {"/api/v5/market/ticker?instId=BTC-USDT", recorded("okx-ticker-btc.json")},
        {"/api/v5/market/ticker?instId=LTC-USDT", recorded("okx-ticker-ltc.json")},
        {"/market/detail/merged?symbol=btcusdt", recorded("htx-merged.json")},
        {"/api/v4/spot/tickers?currency_pair=BTC_USDT", recorded("gate-btc.json")},
        {"/api/v4/spot/tickers?currency_pair=LTC_USDT", recorded("gate-ltc.json")},
        {"/0/public/Ticker?pair=XBTUSD,LTCUSD", recorded("kraken-ticker.json")},
        {"/products/BTC-USD/ticker", recorded("coinbase-ticker-btc.json")},
        {"/products/BTC-USD/stats", recorded("coinbase-stats-btc.json")},
        {"/products/LTC-USD/ticker", recorded("coinbase-ticker-ltc.json")},
        {"/products/LTC-USD/stats", recorded("coinbase-stats-ltc.json")},
        {kBinancePath, recorded("binance-24hr.json")},
        {"/v1/latest?base=USD&symbols=CNY", recorded("rates-latest.json")},
    };
    m_server.setResponder(
        [this](QTcpSocket *socket, const QByteArray &head) { answer(socket, head); });
}

bool StandInExchanges::listen()
{
    return m_server.listen();
}

QMap<QString, QUrl> StandInExchanges::sourceUrls() const
{
    QMap<QString, QUrl> urls;
    for (const char *name :
         {"bitstamp", "okx", "htx", "gate", "kraken", "coinbase", "binance", "rates"}) {
        urls.insert(QString::fromLatin1(name), baseUrl());
    }
    return urls;
}

QStringList StandInExchanges::sourceArguments() const
{
    QStringList arguments;
    const QMap<QString, QUrl> urls = sourceUrls();
    for (auto it = urls.begin(); it != urls.end(); ++it) {
        arguments << "--source" << it.key() + '=' + it.value().toString();
    }
    return arguments;
}

void StandInExchanges::fail(const QString &source, const QByteArray &response)
{
    m_hanging.removeAll(source);
    m_failures.insert(source, response);
}

void StandInExchanges::hang(const QString &source)
{
    m_failures.remove(source);
    m_hanging.append(source);
}

void StandInExchanges::recover(const QString &source)
{
    m_failures.remove(source);
    m_hanging.removeAll(source);
}

void StandInExchanges::setBody(const QString &pathAndQuery, const QByteArray &body)
{
    m_bodies.insert(pathAndQuery, body);
}

int StandInExchanges::requests(const QString &source) const
{
    if (source.isEmpty()) {
        int all = 0;
        for (const int count : m_requests) {
            all += count;
        }
        return all;
    }
    return m_requests.value(source);
}

QByteArray StandInExchanges::recorded(const QString &file)
{
    QFile recording(TestSupport::dataPath("live/" + file));
    if (!recording.open(QIODevice::ReadOnly)) {
        qFatal("missing recorded reply %s", qPrintable(file));
    }
    return recording.readAll();
}

QByteArray StandInExchanges::stamped(QByteArray body, const QDateTime &at)
{
    static const QRegularExpression seconds(QStringLiteral("(\"timestamp\": ?\"?)\\d+"));
    static const QRegularExpression milliseconds(
        QStringLiteral("(\"(?:ts|closeTime)\": ?\"?)\\d+"));
    QString text = QString::fromUtf8(body);
    text.replace(seconds, QStringLiteral("\\1") + QString::number(at.toSecsSinceEpoch()));
    text.replace(milliseconds, QStringLiteral("\\1") + QString::number(at.toMSecsSinceEpoch()));
    return text.toUtf8();
}

QString StandInExchanges::sourceOf(const QString &pathAndQuery)
{
    if (pathAndQuery.startsWith("/api/v2/")) {
        return "bitstamp";
    }
    if (pathAndQuery.startsWith("/api/v5/")) {
        return "okx";
    }
    if (pathAndQuery.startsWith("/market/")) {
        return "htx";
    }
    if (pathAndQuery.startsWith("/api/v4/")) {
        return "gate";
    }
    if (pathAndQuery.startsWith("/0/")) {
        return "kraken";
    }
    if (pathAndQuery.startsWith("/products/")) {
        return "coinbase";
    }
    if (pathAndQuery.startsWith("/api/v3/")) {
        return "binance";
    }
    if (pathAndQuery.startsWith("/v1/")) {
        return "rates";
    }
    return {};
}

void StandInExchanges::answer(QTcpSocket *socket, const QByteArray &head)
{
    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    const QString target = QString::fromLatin1(requestLine.value(1));
    const QString source = sourceOf(target);
    ++m_requests[source];
    ++m_paths[target];
    if (m_hanging.contains(source)) {
        return;
    }
    QByteArray response = m_failures.value(source);
    if (response.isEmpty()) {
        const QDateTime at = m_frozen.contains(source) ? m_frozen.value(source)
                             : m_clock                 ? m_clock()
                                                       : QDateTime::currentDateTimeUtc();
        response = m_bodies.contains(target)
                       ? LoopbackHttpServer::response(200, stamped(m_bodies.value(target), at),
                                                      {{"Content-Type", "application/json"}})
                       : LoopbackHttpServer::response(404, "{\"message\":\"not found\"}");
    }
    socket->write(response);
    socket->disconnectFromHost();
}
