#pragma once

#include <QHostAddress>
#include <QString>
#include <sys/types.h>

// Opens, or checks, the listening socket that the ticker server accepts on:
// TCP, or a unix socket in the file system. Descriptors are plain ints so
// that one handed over by the service manager is no different from one we
// opened.
class ListeningSocket
{
public:
    // Which file a unix socket we opened is, so that it is removed only while
    // it is still ours.
    struct UnixPath
    {
        QString path;
        dev_t device = 0;
        ino_t inode = 0;
    };

    // A non-blocking, close-on-exec listening socket; -1 with `error` set.
    static int open(const QHostAddress &address, quint16 port, QString *error);
    // The same on a unix socket at the absolute `path`, mode 0600. A missing
    // parent directory is made (mode 0700); an existing one must be this
    // user's (or root's) and writable by no one else unless sticky. A
    // symbolic link at `path`, or anything but a stale socket of this user's
    // that no one answers on, is refused; a stale one is replaced.
    static int openUnix(const QString &path, UnixPath *opened, QString *error);
    // Removes the socket file, unless it is no longer the one we made.
    static void removeUnix(const UnixPath &opened);

    // Whether `fd` is a listening stream socket, TCP or unix; makes it non-blocking.
    static bool adopt(int fd, QString *error);

    static bool isUnix(int fd);
    static QHostAddress localAddress(int fd);
    static quint16 localPort(int fd);
    // A unix socket's path; empty for TCP and for an unnamed socket.
    static QString localPath(int fd);
};
