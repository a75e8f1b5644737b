#pragma once

#include <QObject>
#include <QSslServer>
#include <QString>
#include <QUrl>

// An HTTPS server on 127.0.0.1 with the test certificate
// (tests/data/tls/loopback.crt, for 127.0.0.1): it answers every request head
// with "hello" and counts connections and requests. A client that does not
// trust the certificate gets no further than the handshake.
class LoopbackTlsServer : public QObject
{
    Q_OBJECT

public:
    explicit LoopbackTlsServer(QObject *parent = nullptr);

    static QString certificatePath();

    bool listen();
    QUrl baseUrl() const;
    int connectionCount() const { return m_connections; }
    int requestCount() const { return m_requests; }

private:
    void accept();

    QSslServer m_server;
    int m_connections = 0;
    int m_requests = 0;
};
