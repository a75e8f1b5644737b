#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

struct sockaddr;

// Accepts the ticker server's connections on a thread of its own and decides
// who gets in: at most `maxConnections` at once and `maxPerAddress` from one
// address (an IPv6 /64 counts as one address; on a unix socket, which only
// its user can reach, there is no per-address limit). A few hundred more are let in
// "over the limit", only to have their request answered 503; beyond those a
// client is answered 503 and closed at once, without waiting for its request.
// A connection must bring a complete request head within `headerTimeout` of
// being ready for one (a second when over the limit), or it is shut down. A
// spare descriptor is kept so that a client hears 503 even when the process
// has run out of descriptors, and accepting pauses instead of spinning when no
// descriptor can be had at all.
class ConnectionGate
{
public:
    using Clock = std::chrono::steady_clock;

    struct Limits
    {
        int maxConnections = 1;
        int maxPerAddress = 1;
        int overLimit = 0; // connections let in only to be answered 503
        std::chrono::milliseconds headerTimeout{5000};
    };
    // Passes an admitted connection on; false when that failed, the socket closed.
    using Handover = std::function<bool(int fd, const sockaddr *address, unsigned length)>;
    using Logger = std::function<void(const QString &line)>;

    ConnectionGate(const Limits &limits, Handover handover, Logger logger);
    ~ConnectionGate();
    ConnectionGate(const ConnectionGate &) = delete;
    ConnectionGate &operator=(const ConnectionGate &) = delete;

    // Takes `listenFd` over (closed by stop()) and starts accepting.
    bool start(int listenFd, QString *error);
    void stop();

    // From the server's threads: `connectionStarted` gives the id the others take.
    quint64 connectionStarted(int fd);
    void connectionClosed(quint64 id);
    // False for a connection let in over the limit: answer it 503.
    bool requestHeadArrived(quint64 id);
    void requestFinished(quint64 id);

private:
    struct Entry
    {
        int fd = -1;
        QByteArray address;
        Clock::time_point deadline;
        bool waitingForHead = true;
        bool cut = false;
        bool overLimit = false;
    };

    void run();
    // False when accepting must pause: no descriptor to be had.
    bool acceptReady();
    enum class Admission
    {
        In,
        OverLimit,
        Refused
    };
    Admission admit(int fd, const QByteArray &address);
    void forget(int fd);
    void refuse(int fd);
    void sweep(Clock::time_point now);
    void reportRefusals(Clock::time_point now);

    const Limits m_limits;
    const Handover m_handover;
    const Logger m_logger;

    std::mutex m_mutex;
    QHash<quint64, Entry> m_entries;
    QHash<int, quint64> m_pending; // admitted, not yet started by the server
    QHash<QByteArray, int> m_perAddress;
    int m_admitted = 0;
    int m_overLimit = 0;
    quint64 m_nextId = 0;

    int m_listenFd = -1;
    int m_wakeFd = -1;
    int m_spareFd = -1;
    std::atomic<bool> m_stopping = false;
    std::thread m_thread;

    quint64 m_refused = 0;
    Clock::time_point m_nextSweep;
    Clock::time_point m_nextRefusalReport;
};
