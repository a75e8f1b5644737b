#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QLocalSocket>
#include <QPair>
#include <QTcpSocket>
#include <optional>

// One raw connection to an HTTP server, over TCP or a unix socket, for tests
// that must see exactly what happens on the wire: which bytes come back and
// when the server closes. Blocking calls; the server under test runs on
// threads of its own.
class RawHttpClient
{
public:
    struct Response
    {
        int status = 0;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        QByteArray header(const QByteArray &name) const;
    };

    // From `source` when given (another loopback address, say).
    bool connectTo(quint16 port, const QHostAddress &source = {});
    // To the unix socket at `path`.
    bool connectToPath(const QString &path);
    bool send(const QByteArray &bytes);
    // The next response; a HEAD request's and a 304's have no body.
    std::optional<Response> readResponse(bool toHead = false, int timeoutMs = 5000);
    // Whether the server ends the connection within `timeoutMs`.
    bool closedWithin(int timeoutMs);
    bool isOpen() const;

    static QByteArray get(const QByteArray &extraHeaders = {},
                          const QByteArray &path = "/get_user_tickers");

private:
    bool fill(int timeoutMs);
    QIODevice &device();
    bool waitForReadyRead(int timeoutMs);
    bool waitForBytesWritten(int timeoutMs);

    QTcpSocket m_socket;
    QLocalSocket m_local;
    bool m_unix = false;
    QByteArray m_buffer;
};
