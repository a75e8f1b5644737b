#pragma once

#include <optional>

// The listening socket a service manager passed us (systemd's LISTEN_FDS
// protocol): descriptor 3 when LISTEN_PID names this process and
// LISTEN_FDS is at least 1. The variables are removed either way, so that
// no child takes them for its own.
class SocketActivation
{
public:
    static constexpr int kFirstDescriptor = 3;

    static std::optional<int> takeListeningDescriptor();
};
