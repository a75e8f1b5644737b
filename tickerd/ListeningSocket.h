#pragma once

#include <QHostAddress>
#include <QString>

// Opens, or checks, the listening TCP socket that the ticker server accepts
// on. Descriptors are plain ints so that one handed over by the service
// manager is no different from one we opened.
class ListeningSocket
{
public:
    // A non-blocking, close-on-exec listening socket; -1 with `error` set.
    static int open(const QHostAddress &address, quint16 port, QString *error);
    // Whether `fd` is a listening TCP socket; makes it non-blocking.
    static bool adopt(int fd, QString *error);

    static QHostAddress localAddress(int fd);
    static quint16 localPort(int fd);
};
