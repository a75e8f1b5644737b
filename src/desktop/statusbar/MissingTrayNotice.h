#pragma once

#include <QString>

// What the program says once when the desktop has no panel for its status
// item (no status notifier watcher, no XEmbed tray), before it shows the
// price in a window of its own: that there is no tray and, on GNOME Shell,
// which extension gives it one.
class MissingTrayNotice
{
public:
    MissingTrayNotice() = delete;

    // The Debian package of GNOME Shell's AppIndicator extension.
    static inline const QString GnomeExtensionPackage =
        QStringLiteral("gnome-shell-extension-appindicator");

    // Whether XDG_CURRENT_DESKTOP (colon-separated names) is a GNOME Shell
    // session ("GNOME", "ubuntu:GNOME", "GNOME-Classic:GNOME"); GNOME
    // Flashback has a panel of its own and is not.
    static bool isGnomeShell(const QString &currentDesktop);

    // The notification's text, in the user's language.
    static QString text(const QString &currentDesktop);
    // The line for the log, in English.
    static QString logText(const QString &currentDesktop);
};
