#include "LoopbackUnixHttpServer.h"

#include <QLocalSocket>
#include <memory>

LoopbackUnixHttpServer::LoopbackUnixHttpServer(const QByteArray &response, QObject *parent)
    : QObject(parent)
    , m_response(response)
{
    connect(&m_server, &QLocalServer::newConnection, this, &LoopbackUnixHttpServer::accept);
}

bool LoopbackUnixHttpServer::listen()
{
    return m_directory.isValid() && m_server.listen(socketPath());
}

QString LoopbackUnixHttpServer::socketPath() const
{
    return m_directory.filePath(QStringLiteral("tickerd.sock"));
}

void LoopbackUnixHttpServer::accept()
{
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        ++m_connections;
        socket->setParent(this);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            for (qsizetype end; (end = buffer->indexOf("\r\n\r\n")) >= 0;) {
                m_requests.append(buffer->left(end + 4));
                buffer->remove(0, end + 4);
                socket->write(m_response);
            }
        });
    }
}
