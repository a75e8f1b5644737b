#pragma once

#include <QString>

// How the user starts the ticker server, in one line for a log, the
// popover's footer and the command's error output: through the user's
// systemd manager where one runs, else the server on its own, on the
// user's socket.
class ServerStartHint
{
public:
    ServerStartHint() = delete;

    // Whether a systemd user manager runs for this user: its private socket
    // is in the runtime directory. Read from the file system, so the
    // command needs no D-Bus for it.
    static bool hasUserManager(const QString &runtimeDirectory);
    static bool hasUserManager(); // in $XDG_RUNTIME_DIR

    // The command line to run, as a shell takes it.
    static QString command(bool userManager);
    // "启动行情服务器：<command>".
    static QString text(bool userManager);
    static QString text(); // for this process's user
};
