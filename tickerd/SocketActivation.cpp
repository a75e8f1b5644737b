#include "SocketActivation.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

std::optional<long> number(const char *text)
{
    if (text == nullptr || *text == '\0') {
        return std::nullopt;
    }
    char *end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0') {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::optional<int> SocketActivation::takeListeningDescriptor()
{
    const std::optional<long> pid = number(std::getenv("LISTEN_PID"));
    const std::optional<long> count = number(std::getenv("LISTEN_FDS"));
    ::unsetenv("LISTEN_PID");
    ::unsetenv("LISTEN_FDS");
    ::unsetenv("LISTEN_FDNAMES");
    if (!pid || !count || *pid != long(::getpid()) || *count < 1 || *count > 1024) {
        return std::nullopt;
    }
    // Passed descriptors arrive inheritable; none of them is meant for our children.
    for (int fd = kFirstDescriptor; fd < kFirstDescriptor + int(*count); ++fd) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    return kFirstDescriptor;
}
