#include "preferences/Relaunch.h"

#include <QCoreApplication>
#include <QProcess>
#include <QtGlobal>

namespace Relaunch {

Command command(const QString &executable, const QStringList &arguments, float delay)
{
    // "$0" is the executable and "$@" the arguments: the script text itself
    // never holds anything that came from outside.
    const QString script =
        QStringLiteral("sleep %1; exec \"$0\" \"$@\"").arg(double(qMax(delay, 0.0f)), 0, 'f', 6);
    Command result;
    result.program = QStringLiteral("/bin/sh");
    result.arguments = QStringList{QStringLiteral("-c"), script, executable} + arguments;
    return result;
}

bool startDetached(const Command &command)
{
    return QProcess::startDetached(command.program, command.arguments);
}

} // namespace Relaunch

void relaunchApplication(QCoreApplication *app, const QStringList &arguments, float delay)
{
    const Relaunch::Command relaunch =
        Relaunch::command(QCoreApplication::applicationFilePath(), arguments, delay);
    if (!Relaunch::startDetached(relaunch)) {
        qWarning("relaunch: could not start %s", qUtf8Printable(relaunch.program));
    }
    if (app) {
        app->quit();
    }
}
