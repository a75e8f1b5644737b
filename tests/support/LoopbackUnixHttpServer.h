#pragma once

#include <QByteArray>
#include <QList>
#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QTemporaryDir>

// An HTTP server on a unix domain socket in a directory of its own: it
// records each request head byte for byte and answers every one with the
// same response, keeping the connection open.
class LoopbackUnixHttpServer : public QObject
{
    Q_OBJECT

public:
    explicit LoopbackUnixHttpServer(const QByteArray &response, QObject *parent = nullptr);

    bool listen();
    QString socketPath() const;

    const QList<QByteArray> &requests() const { return m_requests; }
    int connectionCount() const { return m_connections; }

private:
    void accept();

    QTemporaryDir m_directory;
    QLocalServer m_server;
    QByteArray m_response;
    QList<QByteArray> m_requests;
    int m_connections = 0;
};
