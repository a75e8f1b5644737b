#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Many clients at the same moment, each on its own connection: every socket
// connects and sends its GET before any answer is read.
class ConcurrentGets
{
public:
    struct Answer
    {
        int status = 0;      // 0: no complete answer in time
        QByteArray body;     // as received: compressed when `encoding` says so
        QByteArray encoding; // its Content-Encoding
    };

    // Client i sends headers[i % headers.size()] (lines ending in "\r\n") too.
    static QList<Answer> run(quint16 port, const QByteArray &path, int clients,
                             int timeoutMs = 30000, const QList<QByteArray> &headers = {});
};
