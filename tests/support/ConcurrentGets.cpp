#include "ConcurrentGets.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTest>
#include <memory>
#include <vector>

namespace {

// Complete once the head is in and the whole body: by Content-Length, or by
// the last chunk of a chunked body (a proxy that inflates does not know the length).
bool parse(const QByteArray &bytes, ConcurrentGets::Answer &answer)
{
    const qsizetype end = bytes.indexOf("\r\n\r\n");
    if (end < 0) {
        return false;
    }
    const QByteArray head = bytes.left(end);
    qsizetype length = -1;
    bool chunked = false;
    for (const QByteArray &line : head.split('\n')) {
        const QByteArray lower = line.trimmed().toLower();
        if (lower.startsWith("content-encoding:")) {
            answer.encoding = lower.mid(17).trimmed();
        }
        if (lower.startsWith("content-length:")) {
            length = lower.mid(15).trimmed().toLongLong();
        } else if (lower.startsWith("transfer-encoding:") && lower.contains("chunked")) {
            chunked = true;
        }
    }
    const QByteArray rest = bytes.mid(end + 4);
    QByteArray body;
    if (chunked) {
        qsizetype at = 0;
        for (;;) {
            const qsizetype lineEnd = rest.indexOf("\r\n", at);
            if (lineEnd < 0) {
                return false;
            }
            bool ok = false;
            const qsizetype size =
                rest.mid(at, lineEnd - at).split(';').first().toLongLong(&ok, 16);
            if (!ok || rest.size() < lineEnd + 2 + size + 2) {
                return false;
            }
            if (size == 0) {
                break;
            }
            body += rest.mid(lineEnd + 2, size);
            at = lineEnd + 2 + size + 2;
        }
    } else if (length >= 0 && rest.size() >= length) {
        body = rest.left(length);
    } else {
        return false;
    }
    answer.status = head.mid(9, 3).toInt();
    answer.body = body;
    return true;
}

} // namespace

QList<ConcurrentGets::Answer> ConcurrentGets::run(quint16 port, const QByteArray &path, int clients,
                                                  int timeoutMs, const QList<QByteArray> &headers)
{
    struct Client
    {
        QTcpSocket socket;
        QByteArray received;
        Answer answer;
        bool done = false;
    };
    std::vector<std::unique_ptr<Client>> all;
    auto request = [&](int i) -> QByteArray {
        return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: application/json\r\n" +
               (headers.isEmpty() ? QByteArray() : headers.at(i % headers.size())) +
               "Connection: close\r\n\r\n";
    };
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
    for (size_t i = 0; i < all.size(); ++i) {
        all[i]->socket.write(request(int(i)));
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
