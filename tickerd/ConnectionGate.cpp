#include "ConnectionGate.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

constexpr auto kSweepInterval = 250ms;
constexpr auto kBackOff = 100ms;
constexpr auto kOverLimitHeaderTimeout = 1000ms;
constexpr auto kRefusalReportInterval = 10s;
// Accepts per wake-up, so that sweeps are not starved under a flood.
constexpr int kAcceptBurst = 128;

constexpr char kBusyReply[] = "HTTP/1.1 503 Service Unavailable\r\n"
                              "Content-Type: text/plain; charset=utf-8\r\n"
                              "Content-Length: 20\r\n"
                              "Retry-After: 1\r\n"
                              "Connection: close\r\n"
                              "\r\n"
                              "Server is too busy.\n";

int openSpare()
{
    return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

// The part of a peer's address that counts as one client; empty for a unix
// socket's peer, which is held to no per-address limit.
QByteArray addressKey(const sockaddr_storage &address)
{
    if (address.ss_family == AF_INET) {
        const auto *in = reinterpret_cast<const sockaddr_in *>(&address);
        return QByteArray(reinterpret_cast<const char *>(&in->sin_addr), 4);
    }
    if (address.ss_family == AF_INET6) {
        const auto *in6 = reinterpret_cast<const sockaddr_in6 *>(&address);
        const auto *bytes = reinterpret_cast<const char *>(&in6->sin6_addr);
        if (IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr)) {
            return QByteArray(bytes + 12, 4);
        }
        // A host is given a whole /64.
        return QByteArray(bytes, 8);
    }
    return {};
}

} // namespace

ConnectionGate::ConnectionGate(const Limits &limits, Handover handover, Logger logger)
    : m_limits(limits)
    , m_handover(std::move(handover))
    , m_logger(std::move(logger))
{}

ConnectionGate::~ConnectionGate()
{
    stop();
}

bool ConnectionGate::start(int listenFd, QString *error)
{
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_spareFd = openSpare();
    if (m_wakeFd < 0 || m_spareFd < 0) {
        *error = QStringLiteral("cannot open descriptors: %1")
                     .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    m_listenFd = listenFd;
    m_stopping = false;
    m_thread = std::thread([this] { run(); });
    return true;
}

void ConnectionGate::stop()
{
    if (m_thread.joinable()) {
        m_stopping = true;
        const quint64 one = 1;
        [[maybe_unused]] const auto written = ::write(m_wakeFd, &one, sizeof(one));
        m_thread.join();
    }
    for (int *fd : {&m_listenFd, &m_wakeFd, &m_spareFd}) {
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    }
}

quint64 ConnectionGate::connectionStarted(int fd)
{
    std::lock_guard lock(m_mutex);
    return m_pending.take(fd);
}

void ConnectionGate::connectionClosed(quint64 id)
{
    std::lock_guard lock(m_mutex);
    const auto entry = m_entries.find(id);
    if (entry == m_entries.end()) {
        return;
    }
    if (entry->overLimit) {
        --m_overLimit;
    } else {
        --m_admitted;
        const auto count = m_perAddress.find(entry->address);
        if (count != m_perAddress.end() && --*count <= 0) {
            m_perAddress.erase(count);
        }
    }
    m_entries.erase(entry);
}

bool ConnectionGate::requestHeadArrived(quint64 id)
{
    std::lock_guard lock(m_mutex);
    const auto entry = m_entries.find(id);
    if (entry == m_entries.end()) {
        return true;
    }
    entry->waitingForHead = false;
    return !entry->overLimit;
}

void ConnectionGate::requestFinished(quint64 id)
{
    std::lock_guard lock(m_mutex);
    const auto entry = m_entries.find(id);
    if (entry != m_entries.end()) {
        entry->waitingForHead = true;
        entry->deadline = Clock::now() + m_limits.headerTimeout;
    }
}

void ConnectionGate::run()
{
    bool paused = false;
    for (;;) {
        pollfd fds[2] = {{m_listenFd, short(paused ? 0 : POLLIN), 0}, {m_wakeFd, POLLIN, 0}};
        // With nothing to time out or report, sleep until a client comes.
        std::chrono::milliseconds timeout(-1);
        auto atMost = [&timeout](std::chrono::milliseconds limit) {
            limit = std::max(limit, std::chrono::milliseconds(0));
            timeout = timeout.count() < 0 ? limit : std::min(timeout, limit);
        };
        {
            std::lock_guard lock(m_mutex);
            if (!m_entries.isEmpty()) {
                atMost(kSweepInterval);
            }
        }
        if (paused) {
            atMost(kBackOff);
        }
        if (m_refused > 0) {
            atMost(
                std::chrono::ceil<std::chrono::milliseconds>(m_nextRefusalReport - Clock::now()));
        }
        const int ready = ::poll(fds, 2, int(timeout.count()));
        if (m_stopping) {
            return;
        }
        if (ready < 0 && errno != EINTR) {
            std::this_thread::sleep_for(kBackOff);
        }
        paused = false;
        if (ready > 0 && (fds[0].revents & POLLIN) != 0) {
            paused = !acceptReady();
        }
        const Clock::time_point now = Clock::now();
        if (now >= m_nextSweep) {
            sweep(now);
            m_nextSweep = now + kSweepInterval;
        }
        reportRefusals(now);
    }
}

bool ConnectionGate::acceptReady()
{
    for (int i = 0; i < kAcceptBurst; ++i) {
        sockaddr_storage address{};
        socklen_t length = sizeof(address);
        const int fd = ::accept4(m_listenFd, reinterpret_cast<sockaddr *>(&address), &length,
                                 SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            switch (errno) {
            case EAGAIN:
                return true;
            case EINTR:
            case ECONNABORTED:
            case EPROTO:
                continue;
            case EMFILE:
            case ENFILE:
                // Out of descriptors: give up the spare to tell one client so, then
                // take it back. Without it, pause rather than poll a socket we cannot empty.
                if (m_spareFd >= 0) {
                    ::close(m_spareFd);
                    const int client = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
                    if (client >= 0) {
                        refuse(client);
                    }
                    m_spareFd = openSpare();
                    if (client >= 0 && m_spareFd >= 0) {
                        continue;
                    }
                }
                return false;
            default:
                return false;
            }
        }
        if (admit(fd, addressKey(address)) == Admission::Refused) {
            refuse(fd);
            continue;
        }
        if (!m_handover(fd, reinterpret_cast<const sockaddr *>(&address), length)) {
            forget(fd);
        }
    }
    return true;
}

ConnectionGate::Admission ConnectionGate::admit(int fd, const QByteArray &address)
{
    std::lock_guard lock(m_mutex);
    const bool perAddress = !address.isEmpty();
    const bool full = m_admitted >= m_limits.maxConnections ||
                      (perAddress && m_perAddress.value(address) >= m_limits.maxPerAddress);
    if (full && m_overLimit >= m_limits.overLimit) {
        return Admission::Refused;
    }
    Entry entry{fd, address, Clock::now(), true, false, full};
    if (full) {
        ++m_overLimit;
        entry.deadline +=
            std::min<std::chrono::milliseconds>(m_limits.headerTimeout, kOverLimitHeaderTimeout);
    } else {
        ++m_admitted;
        if (perAddress) {
            ++m_perAddress[address];
        }
        entry.deadline += m_limits.headerTimeout;
    }
    const quint64 id = ++m_nextId;
    m_entries.insert(id, entry);
    m_pending.insert(fd, id);
    return full ? Admission::OverLimit : Admission::In;
}

void ConnectionGate::forget(int fd)
{
    const quint64 id = [&] {
        std::lock_guard lock(m_mutex);
        return m_pending.take(fd);
    }();
    if (id != 0) {
        connectionClosed(id);
    }
}

void ConnectionGate::refuse(int fd)
{
    ++m_refused;
    [[maybe_unused]] const auto sent =
        ::send(fd, kBusyReply, sizeof(kBusyReply) - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    ::shutdown(fd, SHUT_WR);
    // Closing with the request still unread would reset the connection and
    // could destroy the answer before the client reads it.
    char sink[4096];
    for (int i = 0; i < 4 && ::recv(fd, sink, sizeof(sink), MSG_DONTWAIT) > 0; ++i) {
    }
    ::close(fd);
}

void ConnectionGate::sweep(Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    for (Entry &entry : m_entries) {
        if (entry.waitingForHead && !entry.cut && entry.deadline <= now) {
            // The server notices the end of the stream and closes the connection itself.
            ::shutdown(entry.fd, SHUT_RDWR);
            entry.cut = true;
        }
    }
}

void ConnectionGate::reportRefusals(Clock::time_point now)
{
    if (m_refused == 0 || now < m_nextRefusalReport) {
        return;
    }
    m_logger(QStringLiteral("refused %1 connection(s): server full").arg(m_refused));
    m_refused = 0;
    m_nextRefusalReport = now + kRefusalReportInterval;
}
