#pragma once

#include <QString>
#include <QStringList>

class QCoreApplication;

// Restarting the program: a detached shell waits, then execs the executable
// again, while this instance quits at once.
namespace Relaunch {

struct Command
{
    QString program;
    QStringList arguments;
};

// The shell command that starts `executable` with `arguments` after `delay`
// seconds. The path and the arguments are handed to the shell as positional
// parameters, never pasted into the script, so no character of them is
// interpreted by the shell.
Command command(const QString &executable, const QStringList &arguments, float delay);

// Starts the command detached from this process; false if it could not start.
bool startDetached(const Command &command);

} // namespace Relaunch

// Starts the delayed relaunch of the running executable, then asks `app` to
// quit. The shell is started first so that it exists before we go away.
void relaunchApplication(QCoreApplication *app, const QStringList &arguments, float delay);
