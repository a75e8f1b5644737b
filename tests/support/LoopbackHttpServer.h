#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QTcpServer>
#include <QUrl>
#include <functional>

class QTcpSocket;

// A raw HTTP server on 127.0.0.1 for tests that need a misbehaving peer: it
// records each request head byte for byte and answers through a responder
// that may write anything, slowly, endlessly or not at all.
class LoopbackHttpServer : public QObject
{
    Q_OBJECT

public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;
    using Responder = std::function<void(QTcpSocket *socket, const QByteArray &request)>;

    explicit LoopbackHttpServer(QObject *parent = nullptr);

    // Listens on a free port of 127.0.0.1, or of another loopback address, or
    // on the given port (another address's server may have the same).
    bool listen(const QHostAddress &address = QHostAddress::LocalHost, quint16 port = 0);
    void close() { m_server.close(); }
    QUrl baseUrl() const;
    void setResponder(Responder responder) { m_responder = std::move(responder); }
    // Answers every request on a connection, not only the first; the
    // responder decides when to close. Each socket carries the number of its
    // connection (1, 2, ...) as the property "connection".
    void setKeepAlive(bool keepAlive) { m_keepAlive = keepAlive; }
    // Connections accepted so far.
    int connectionCount() const { return m_connections; }

    // Each request's head (request line and headers, up to the blank line).
    const QList<QByteArray> &requests() const { return m_requests; }
    // The header lines of a request head, in order, without the request line.
    static QList<QByteArray> headerLines(const QByteArray &request);

    // Writes `raw` as it stands and closes the connection.
    static Responder raw(const QByteArray &raw);
    // Writes `raw` as it stands and leaves the connection open.
    static Responder keepOpen(const QByteArray &raw);
    // A complete response with Content-Length (unless `headers` sets one) and Connection: close.
    static Responder respond(int status, const QByteArray &body, const Headers &headers = {});
    static QByteArray response(int status, const QByteArray &body, const Headers &headers = {});
    // Never answers.
    static Responder silent();
    // Sends `head`, then one byte of body every `intervalMs`, forever.
    static Responder trickle(const QByteArray &head, int intervalMs);
    // Sends `head`, then body bytes as fast as the peer reads them, forever.
    static Responder endless(const QByteArray &head);

private:
    void accept();

    QTcpServer m_server;
    Responder m_responder;
    QList<QByteArray> m_requests;
    bool m_keepAlive = false;
    int m_connections = 0;
};
