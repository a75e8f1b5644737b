#pragma once

#include <cstdio>

struct FetchError;

// The one line that says how to start the ticker server, written to standard
// error after the first fetch that reached no server, when the address is
// the user's own server's (not one the user named: that one is theirs to
// mind).
class ServerHintLine
{
public:
    explicit ServerHintLine(bool defaultAddress, FILE *to = stderr);

    void afterFailure(const FetchError &error);

private:
    bool m_enabled = false;
    FILE *m_to = nullptr;
};
