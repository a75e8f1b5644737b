#include "ListeningSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QString systemError(const char *what)
{
    return QStringLiteral("%1: %2").arg(QLatin1StringView(what),
                                        QString::fromLocal8Bit(std::strerror(errno)));
}

bool localName(int fd, sockaddr_storage *address)
{
    socklen_t length = sizeof(*address);
    return ::getsockname(fd, reinterpret_cast<sockaddr *>(address), &length) == 0;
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
        (address.ss_family != AF_INET && address.ss_family != AF_INET6)) {
        *error = QStringLiteral("descriptor %1 is not a listening TCP socket").arg(fd);
        return false;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    return true;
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
