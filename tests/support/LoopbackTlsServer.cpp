#include "LoopbackTlsServer.h"

#include "TestSupport.h"

#include <QFile>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>

LoopbackTlsServer::LoopbackTlsServer(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, &LoopbackTlsServer::accept);
}

QString LoopbackTlsServer::certificatePath()
{
    return TestSupport::dataPath(QStringLiteral("tls/loopback.crt"));
}

bool LoopbackTlsServer::listen()
{
    QFile certificateFile(certificatePath());
    QFile keyFile(TestSupport::dataPath(QStringLiteral("tls/loopback.key")));
    if (!certificateFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QSslCertificate certificate(&certificateFile);
    const QSslKey key(&keyFile, QSsl::Ec);
    if (certificate.isNull() || key.isNull()) {
        return false;
    }
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(certificate);
    configuration.setPrivateKey(key);
    m_server.setSslConfiguration(configuration);
    return m_server.listen(QHostAddress::LocalHost);
}

QUrl LoopbackTlsServer::baseUrl() const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(m_server.serverPort()));
}

void LoopbackTlsServer::accept()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        ++m_connections;
        socket->setParent(this);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            for (qsizetype end; (end = buffer->indexOf("\r\n\r\n")) >= 0;) {
                buffer->remove(0, end + 4);
                ++m_requests;
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello");
            }
        });
    }
}
