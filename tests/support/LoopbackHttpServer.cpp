#include "LoopbackHttpServer.h"

#include <QTcpSocket>
#include <QTimer>

LoopbackHttpServer::LoopbackHttpServer(QObject *parent)
    : QObject(parent)
    , m_responder(silent())
{
    connect(&m_server, &QTcpServer::newConnection, this, &LoopbackHttpServer::accept);
}

bool LoopbackHttpServer::listen(const QHostAddress &address, quint16 port)
{
    return m_server.listen(address, port);
}

QUrl LoopbackHttpServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://%1:%2/")
                    .arg(m_server.serverAddress().toString())
                    .arg(m_server.serverPort()));
}

void LoopbackHttpServer::accept()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        socket->setProperty("connection", ++m_connections);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            // One request per connection unless kept alive; whatever follows is drained.
            if (socket->property("answered").toBool()) {
                socket->readAll();
                return;
            }
            buffer->append(socket->readAll());
            while (true) {
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0) {
                    return;
                }
                const QByteArray head = buffer->left(end + 4);
                buffer->remove(0, end + 4);
                if (!m_keepAlive) {
                    *buffer = QByteArray();
                    socket->setProperty("answered", true);
                }
                m_requests.append(head);
                m_responder(socket, head);
                if (!m_keepAlive || socket->state() != QAbstractSocket::ConnectedState) {
                    return;
                }
            }
        });
    }
}

QList<QByteArray> LoopbackHttpServer::headerLines(const QByteArray &request)
{
    QList<QByteArray> lines = request.split('\n');
    QList<QByteArray> headers;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (!line.isEmpty()) {
            headers.append(line);
        }
    }
    return headers;
}

LoopbackHttpServer::Responder LoopbackHttpServer::keepOpen(const QByteArray &raw)
{
    return [raw](QTcpSocket *socket, const QByteArray &) { socket->write(raw); };
}

LoopbackHttpServer::Responder LoopbackHttpServer::raw(const QByteArray &raw)
{
    return [raw](QTcpSocket *socket, const QByteArray &) {
        socket->write(raw);
        socket->disconnectFromHost();
    };
}

QByteArray LoopbackHttpServer::response(int status, const QByteArray &body, const Headers &headers)
{
    QByteArray reason = "Status";
    switch (status) {
    case 200:
        reason = "OK";
        break;
    case 404:
        reason = "Not Found";
        break;
    case 500:
        reason = "Internal Server Error";
        break;
    default:
        break;
    }
    QByteArray text = "HTTP/1.1 " + QByteArray::number(status) + " " + reason + "\r\n";
    bool hasLength = false;
    for (const auto &[name, value] : headers) {
        hasLength = hasLength || name.compare("Content-Length", Qt::CaseInsensitive) == 0;
        text += name + ": " + value + "\r\n";
    }
    if (!hasLength) {
        text += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    }
    text += "Connection: close\r\n\r\n";
    return text + body;
}

LoopbackHttpServer::Responder LoopbackHttpServer::respond(int status, const QByteArray &body,
                                                          const Headers &headers)
{
    return raw(response(status, body, headers));
}

LoopbackHttpServer::Responder LoopbackHttpServer::silent()
{
    return [](QTcpSocket *, const QByteArray &) {};
}

LoopbackHttpServer::Responder LoopbackHttpServer::trickle(const QByteArray &head, int intervalMs)
{
    return [head, intervalMs](QTcpSocket *socket, const QByteArray &) {
        socket->write(head);
        auto *timer = new QTimer(socket);
        QObject::connect(timer, &QTimer::timeout, socket, [socket] { socket->write("{"); });
        timer->start(intervalMs);
    };
}

LoopbackHttpServer::Responder LoopbackHttpServer::endless(const QByteArray &head)
{
    return [head](QTcpSocket *socket, const QByteArray &) {
        const QByteArray chunk(64 * 1024, ' ');
        socket->write(head);
        socket->write(chunk);
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [socket, chunk] {
            if (socket->state() == QAbstractSocket::ConnectedState &&
                socket->bytesToWrite() < chunk.size()) {
                socket->write(chunk);
            }
        });
    };
}
