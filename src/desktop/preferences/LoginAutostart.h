#pragma once

#include <QByteArray>
#include <QString>

// Starting Tarvex at login, through the user's XDG autostart entry
// ($XDG_CONFIG_HOME/autostart/tarvex.desktop). The file is the only state:
// nothing is kept in the settings, so a desktop's own autostart tool and this
// class always agree.
//
// The file belongs to the user. The entry we wrote is removed when turned
// off; one the user (or a desktop's session tool) has edited is kept and
// turned off with "Hidden=true", which the autostart specification reads as
// "not started", and turned back on by taking that key out again.
class LoginAutostart
{
public:
    explicit LoginAutostart(const QString &executable = defaultExecutable(),
                            const QString &configHome = defaultConfigHome());

    static QString defaultExecutable();
    // $XDG_CONFIG_HOME, else ~/.config.
    static QString defaultConfigHome();

    QString entryPath() const { return m_entryPath; }

    // True while the entry exists, is a desktop entry, and is not hidden.
    bool isEnabled() const;
    // False when the file could not be written or removed, or when the
    // executable's path cannot be put in an Exec line.
    bool setEnabled(bool enabled);

    // The entry this class writes; empty when the path cannot be written.
    QByteArray entryText() const;

private:
    QString m_executable;
    QString m_entryPath;
};
