#include "ExitSignals.h"

#include <csignal>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

sigset_t exitSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

} // namespace

void ExitSignals::block()
{
    const sigset_t set = exitSignals();
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

ExitSignals::ExitSignals(QObject *parent)
    : QObject(parent)
{
    const sigset_t set = exitSignals();
    m_fd = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (m_fd < 0) {
        return;
    }
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] {
        signalfd_siginfo info{};
        while (::read(m_fd, &info, sizeof(info)) == ssize_t(sizeof(info))) {
            Q_EMIT received(int(info.ssi_signo));
        }
    });
}

ExitSignals::~ExitSignals()
{
    m_notifier.reset();
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}
