#include "ListeningSocket.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

QString systemError(const char *what)
{
    return QStringLiteral("%1: %2").arg(QLatin1StringView(what),
                                        QString::fromLocal8Bit(std::strerror(errno)));
}

QString systemError(const QString &what)
{
    return QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(errno)));
}

bool localName(int fd, sockaddr_storage *address)
{
    socklen_t length = sizeof(*address);
    return ::getsockname(fd, reinterpret_cast<sockaddr *>(address), &length) == 0;
}

// The directory the socket goes in: made 0700 when missing, else one that no
// other user could put another socket in under our name.
bool prepareDirectory(const QString &directory, QString *error)
{
    const QByteArray native = QFile::encodeName(directory);
    struct stat info
    {};
    if (::lstat(native.constData(), &info) != 0) {
        if (errno != ENOENT) {
            *error = systemError(directory);
            return false;
        }
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
            *error = systemError(QStringLiteral("cannot make %1").arg(directory));
            return false;
        }
        // The umask may have taken more than group and other bits.
        ::chmod(native.constData(), 0700);
        if (::lstat(native.constData(), &info) != 0) {
            *error = systemError(directory);
            return false;
        }
    }
    if (S_ISLNK(info.st_mode)) {
        *error = QStringLiteral("%1 is a symbolic link, which is not followed").arg(directory);
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        *error = QStringLiteral("%1 is not a directory").arg(directory);
        return false;
    }
    if (info.st_uid != ::geteuid() && info.st_uid != 0) {
        *error = QStringLiteral("%1 belongs to another user").arg(directory);
        return false;
    }
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (info.st_mode & S_ISVTX) == 0) {
        *error = QStringLiteral("%1 is writable by other users").arg(directory);
        return false;
    }
    return true;
}

// Whether a server answers on the unix socket at `address`.
bool answers(const sockaddr_un &address)
{
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (probe < 0) {
        return true; // cannot tell: leave it alone
    }
    const int connected =
        ::connect(probe, reinterpret_cast<const sockaddr *>(&address), sizeof(address));
    const int why = errno;
    ::close(probe);
    // A full backlog (EAGAIN) is a server too.
    return connected == 0 || why != ECONNREFUSED;
}

} // namespace

int ListeningSocket::open(const QHostAddress &address, quint16 port, QString *error)
{
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        auto *in = reinterpret_cast<sockaddr_in *>(&storage);
        in->sin_family = AF_INET;
        in->sin_port = htons(port);
        in->sin_addr.s_addr = htonl(address.toIPv4Address());
        length = sizeof(sockaddr_in);
    } else if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto *in6 = reinterpret_cast<sockaddr_in6 *>(&storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&in6->sin6_addr, bytes.c, sizeof(bytes.c));
        // A link-local address names its interface by number or by name.
        bool numeric = false;
        const QString scope = address.scopeId();
        in6->sin6_scope_id = scope.toUInt(&numeric);
        if (!numeric && !scope.isEmpty()) {
            in6->sin6_scope_id = ::if_nametoindex(scope.toLocal8Bit().constData());
        }
        length = sizeof(sockaddr_in6);
    } else {
        *error = QStringLiteral("not an IPv4 or IPv6 address");
        return -1;
    }

    const int fd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = systemError("socket");
        return -1;
    }
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&storage), length) != 0) {
        *error = systemError("bind");
        ::close(fd);
        return -1;
    }
    if (::listen(fd, SOMAXCONN) != 0) {
        *error = systemError("listen");
        ::close(fd);
        return -1;
    }
    return fd;
}

int ListeningSocket::openUnix(const QString &path, UnixPath *opened, QString *error)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    if (!path.startsWith(u'/')) {
        *error = QStringLiteral("%1 is not an absolute path").arg(path);
        return -1;
    }
    if (native.size() >= qsizetype(sizeof(address.sun_path)) || native.contains('\0')) {
        *error = QStringLiteral("%1 is too long for a unix socket (at most %2 bytes)")
                     .arg(path)
                     .arg(sizeof(address.sun_path) - 1);
        return -1;
    }
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    if (!prepareDirectory(QFileInfo(path).path(), error)) {
        return -1;
    }

    struct stat existing
    {};
    if (::lstat(native.constData(), &existing) == 0) {
        if (S_ISLNK(existing.st_mode)) {
            *error = QStringLiteral("%1 is a symbolic link, which is not followed").arg(path);
            return -1;
        }
        if (!S_ISSOCK(existing.st_mode) || existing.st_uid != ::geteuid()) {
            *error = QStringLiteral("%1 exists and is not a socket of this user's").arg(path);
            return -1;
        }
        if (answers(address)) {
            *error = QStringLiteral("another server is listening on %1").arg(path);
            return -1;
        }
        // A socket left behind by a server that ended without removing it.
        if (::unlink(native.constData()) != 0 && errno != ENOENT) {
            *error = systemError(QStringLiteral("cannot remove the stale %1").arg(path));
            return -1;
        }
    } else if (errno != ENOENT) {
        *error = systemError(path);
        return -1;
    }

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = systemError("socket");
        return -1;
    }
    // Made 0600 from the start: no moment in which another user could connect.
    const mode_t umask = ::umask(0177);
    const int bound = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address));
    const int why = errno;
    ::umask(umask);
    if (bound != 0) {
        errno = why;
        *error = systemError(QStringLiteral("bind %1").arg(path));
        ::close(fd);
        return -1;
    }
    struct stat made
    {};
    if (::lstat(native.constData(), &made) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        *error = systemError(QStringLiteral("listen %1").arg(path));
        ::unlink(native.constData());
        ::close(fd);
        return -1;
    }
    *opened = {path, made.st_dev, made.st_ino};
    return fd;
}

void ListeningSocket::removeUnix(const UnixPath &opened)
{
    if (opened.path.isEmpty()) {
        return;
    }
    const QByteArray native = QFile::encodeName(opened.path);
    struct stat now
    {};
    // Another server may have taken the path over since.
    if (::lstat(native.constData(), &now) == 0 && S_ISSOCK(now.st_mode) &&
        now.st_dev == opened.device && now.st_ino == opened.inode) {
        ::unlink(native.constData());
    }
}

bool ListeningSocket::adopt(int fd, QString *error)
{
    int type = 0;
    int listening = 0;
    socklen_t size = sizeof(type);
    if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) != 0) {
        *error = systemError("descriptor");
        return false;
    }
    size = sizeof(listening);
    ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size);
    sockaddr_storage address{};
    if (type != SOCK_STREAM || !listening || !localName(fd, &address) ||
        (address.ss_family != AF_INET && address.ss_family != AF_INET6 &&
         address.ss_family != AF_UNIX)) {
        *error = QStringLiteral("descriptor %1 is not a listening TCP or unix socket").arg(fd);
        return false;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    return true;
}

bool ListeningSocket::isUnix(int fd)
{
    sockaddr_storage address{};
    return localName(fd, &address) && address.ss_family == AF_UNIX;
}

QString ListeningSocket::localPath(int fd)
{
    sockaddr_storage storage{};
    socklen_t length = sizeof(storage);
    if (::getsockname(fd, reinterpret_cast<sockaddr *>(&storage), &length) != 0 ||
        storage.ss_family != AF_UNIX) {
        return {};
    }
    const auto *address = reinterpret_cast<const sockaddr_un *>(&storage);
    // An abstract socket starts with a zero byte; it has no path.
    if (length <= offsetof(sockaddr_un, sun_path) || address->sun_path[0] == '\0') {
        return {};
    }
    const size_t room =
        std::min(size_t(length) - offsetof(sockaddr_un, sun_path), sizeof(address->sun_path));
    return QFile::decodeName(
        QByteArray(address->sun_path, qsizetype(::strnlen(address->sun_path, room))));
}

QHostAddress ListeningSocket::localAddress(int fd)
{
    sockaddr_storage address{};
    return localName(fd, &address) ? QHostAddress(reinterpret_cast<const sockaddr *>(&address))
                                   : QHostAddress();
}

quint16 ListeningSocket::localPort(int fd)
{
    sockaddr_storage address{};
    if (!localName(fd, &address)) {
        return 0;
    }
    if (address.ss_family == AF_INET) {
        return ntohs(reinterpret_cast<const sockaddr_in *>(&address)->sin_port);
    }
    if (address.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<const sockaddr_in6 *>(&address)->sin6_port);
    }
    return 0;
}
