#pragma once

#include <QByteArray>
#include <QString>

// Which Qt platform the program runs on, chosen before the application
// object is made. On Wayland a client cannot place its windows: the popover
// would open wherever the compositor likes, and a stay-on-top window is an
// ordinary one. Where the session also runs Xwayland the program takes xcb,
// where both work as designed, unless the user chose a platform. Not on sway:
// it floats an X11 window where it likes too, and there only Wayland's popup
// opens the table under the small window and closes it on a click elsewhere.
class PlatformChoice
{
public:
    PlatformChoice() = delete;

    // What the choice reads from the process's environment and arguments.
    struct Environment
    {
        QString waylandDisplay;  // WAYLAND_DISPLAY
        QString display;         // DISPLAY
        QString sessionType;     // XDG_SESSION_TYPE
        QString platform;        // QT_QPA_PLATFORM
        QString desktop;         // XDG_CURRENT_DESKTOP
        bool swaySocket{};       // SWAYSOCK set
        bool platformArgument{}; // -platform on the command line
    };

    static Environment current(int argc, char *argv[]);

    // "xcb" where the session is Wayland, Xwayland is there, the compositor
    // is not sway and nobody chose a platform; empty otherwise (Qt's own
    // choice stands).
    static QByteArray choose(const Environment &environment);

    // Sets QT_QPA_PLATFORM for this process when choose() picks one; to be
    // called before QApplication. Returns what it set (empty: nothing).
    static QByteArray apply(int argc, char *argv[]);
};
