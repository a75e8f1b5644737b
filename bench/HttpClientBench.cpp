// One GET of a 2 KB gzip body over a kept loopback connection, with the
// server in the same thread: HttpClient (libcurl on the event loop) beside
// QNetworkAccessManager.
#include "net/HttpClient.h"
#include "net/ZlibCodec.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <benchmark/benchmark.h>

namespace {

QByteArray document()
{
    QRandomGenerator random(42);
    QByteArray json = "{\"tickers\": {";
    for (int i = 0; i < 19; ++i) {
        json += "\"market" + QByteArray::number(i) + "\": {";
        for (const char *member : {"last", "buy", "sell", "high", "low", "vol"}) {
            json += '"' + QByteArray(member) +
                    "\": " + QByteArray::number(random.bounded(100000.0), 'f', 2) + ", ";
        }
        json += "\"time\": \"2026-12-18 16:04:05\"}";
        json += i < 18 ? ", " : "";
    }
    return json + "}}";
}

QByteArray response()
{
    const QByteArray body = ZlibCodec::compress(document(), ZlibCodec::Format::Gzip);
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Encoding: gzip\r\n"
           "Content-Length: " +
           QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// Answers every request head on every connection with the same response.
class KeptServer
{
public:
    KeptServer()
        : m_response(response())
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                ++m_connections;
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    m_pending += socket->readAll();
                    for (qsizetype end; (end = m_pending.indexOf("\r\n\r\n")) >= 0;) {
                        m_pending.remove(0, end + 4);
                        socket->write(m_response);
                    }
                });
            }
        });
    }
    QUrl url() const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort()));
    }
    int connections() const { return m_connections; }
    qsizetype bodySize() const { return m_response.size() - m_response.indexOf("\r\n\r\n") - 4; }

private:
    QTcpServer m_server;
    QByteArray m_response;
    QByteArray m_pending;
    int m_connections = 0;
};

void BM_HttpClientGet(benchmark::State &state)
{
    KeptServer server;
    HttpClient client(server.url());
    client.setDefaultHeader("Accept", "application/json");
    QEventLoop loop;
    qint64 bytes = 0;
    bool failed = false;
    for (auto _ : state) {
        client.get(
            QStringLiteral("get_user_tickers"),
            [&](const QByteArray &body) {
                bytes += body.size();
                loop.quit();
            },
            [&](const HttpClient::Error &) {
                failed = true;
                loop.quit();
            });
        loop.exec();
    }
    if (failed || server.connections() != 1) {
        state.SkipWithError("a request failed or the connection was not kept");
    }
    state.counters["connections"] = server.connections();
}

void BM_QNetworkAccessManagerGet(benchmark::State &state)
{
    KeptServer server;
    QNetworkAccessManager manager;
    QNetworkRequest request(server.url().resolved(QUrl(QStringLiteral("get_user_tickers"))));
    // As the client was set up: encodings asked for by hand, inflated by us.
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("Accept-Encoding", "gzip, deflate");
    request.setRawHeader("User-Agent", HttpClient::userAgent());
    QEventLoop loop;
    bool failed = false;
    for (auto _ : state) {
        QNetworkReply *reply = manager.get(request);
        QObject::connect(reply, &QNetworkReply::finished, &loop, [&, reply] {
            const QByteArray body = reply->readAll();
            const ZlibCodec::Inflated inflated = ZlibCodec::inflate(body, 1 << 24, false);
            failed = failed || reply->error() != QNetworkReply::NoError || !inflated.data;
            reply->deleteLater();
            loop.quit();
        });
        loop.exec();
    }
    if (failed) {
        state.SkipWithError("a request failed");
    }
    state.counters["connections"] = server.connections();
}

// TARVEX_BENCH_ITERATIONS=N runs every benchmark exactly N times, for an
// instruction count under callgrind (bench/count-instructions.sh).
void fixedIterations(benchmark::internal::Benchmark *benchmark)
{
    benchmark->Unit(benchmark::kMicrosecond);
    const int iterations = qEnvironmentVariableIntValue("TARVEX_BENCH_ITERATIONS");
    if (iterations > 0) {
        benchmark->Iterations(iterations);
    }
}

} // namespace

BENCHMARK(BM_HttpClientGet)->Apply(fixedIterations);
BENCHMARK(BM_QNetworkAccessManagerGet)->Apply(fixedIterations);
