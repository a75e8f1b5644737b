#include "ConcurrentGets.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTest>
#include <memory>
#include <vector>

namespace {

// Complete once the head is in and the body has its Content-Length.
bool parse(const QByteArray &bytes, ConcurrentGets::Answer &answer)
{
    const qsizetype end = bytes.indexOf("\r\n\r\n");
    if (end < 0) {
        return false;
    }
    const QByteArray head = bytes.left(end);
    qsizetype length = -1;
    for (const QByteArray &line : head.split('\n')) {
        if (line.toLower().startsWith("content-length:")) {
            length = line.mid(15).trimmed().toLongLong();
        }
    }
    const QByteArray body = bytes.mid(end + 4);
    if (length < 0 || body.size() < length) {
        return false;
    }
    answer.status = head.mid(9, 3).toInt();
    answer.body = body.left(length);
    return true;
}

} // namespace

QList<ConcurrentGets::Answer> ConcurrentGets::run(quint16 port, const QByteArray &path,
                                                  int clients, int timeoutMs)
{
    struct Client
    {
        QTcpSocket socket;
        QByteArray received;
        Answer answer;
        bool done = false;
    };
    std::vector<std::unique_ptr<Client>> all;
    const QByteArray request = "GET " + path +
                               " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: application/json\r\n"
                               "Connection: close\r\n\r\n";
    for (int i = 0; i < clients; ++i) {
        all.push_back(std::make_unique<Client>());
        Client *client = all.back().get();
        QObject::connect(&client->socket, &QTcpSocket::readyRead, [client] {
            client->received += client->socket.readAll();
            client->done = client->done || parse(client->received, client->answer);
        });
        client->socket.connectToHost(QHostAddress::LocalHost, port);
    }
    // All connected first, then all requests out, so that they really overlap.
    const bool connected = QTest::qWaitFor(
        [&] {
            for (const auto &client : all) {
                if (client->socket.state() != QAbstractSocket::ConnectedState) {
                    return false;
                }
            }
            return true;
        },
        timeoutMs);
    for (const auto &client : all) {
        client->socket.write(request);
    }
    const bool answered = QTest::qWaitFor(
        [&] {
            for (const auto &client : all) {
                if (!client->done) {
                    return false;
                }
            }
            return true;
        },
        timeoutMs);
    // Whoever did not finish in time shows as status 0.
    Q_UNUSED(connected);
    Q_UNUSED(answered);
    QList<Answer> answers;
    for (const auto &client : all) {
        answers.append(client->answer);
    }
    return answers;
}
