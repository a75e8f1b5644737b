#pragma once

#include <QString>
#include <QUrl>
#include <sys/types.h>

// Where the tray and the command fetch from when they are not told: the
// user's own ticker server on its unix socket in the user's runtime
// directory (where the socket unit puts it), else the build's address.
// $TARVEX_BASE_URL wins over both.
//
// The socket is used only when it is the user's: a socket owned by the
// user, in a directory owned by the user that no one else may write to,
// below a runtime directory of the same kind. Anyone else who could write
// there could have put a server of their own in its place. A socket that
// fails the check is passed over for the build's address, with the reason:
// whoever could plant one could as well remove it, which leads there too.
class TickerServerAddress
{
public:
    enum class Socket
    {
        Trusted,
        Absent,          // no runtime directory, or no socket in it
        NotASocket,      // something else (a file, a link) at its path
        ForeignOwner,    // a socket of another user
        UnsafeDirectory, // its directory, or the runtime one, is not the user's alone
        UnusablePath     // a path that an address cannot carry
    };
    enum class Source
    {
        Environment,
        UserSocket,
        BuildDefault
    };

    // What the choice is made from; fromProcess() reads this process's.
    struct Inputs
    {
        QString environmentUrl;   // $TARVEX_BASE_URL
        QString runtimeDirectory; // $XDG_RUNTIME_DIR
        uid_t uid = 0;
    };
    struct Choice
    {
        QUrl baseUrl;
        Source source = Source::BuildDefault;
        // The user socket looked for (empty without a usable runtime
        // directory), what was found there and, when it was passed over,
        // why, in a sentence for the log.
        QString socketPath;
        Socket socket = Socket::Absent;
        QString refusal;
    };

    TickerServerAddress() = delete;

    static Inputs fromProcess();
    static Choice choose(const Inputs &inputs);
    // choose(fromProcess()); the first call that passes a socket over logs why.
    static Choice chooseForProcess();

    // "<runtime directory>/tarvex/tickerd.sock", or empty when the runtime
    // directory is not an absolute path.
    static QString userSocketPath(const QString &runtimeDirectory);
    // Whether the socket at `path` belongs to `uid`; `why` gets the reason
    // when it does not (and it is there at all).
    static Socket checkSocket(const QString &path, uid_t uid, QString *why = nullptr);
    // "unix:/path/to/socket".
    static QUrl socketUrl(const QString &path);
};
