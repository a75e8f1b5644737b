#include "TarvexConfig.h"
#include "app/AppDelegate.h"
#include "platform/SingleInstance.h"

#include <QApplication>
#include <cstdio>

namespace {

// Without any display Qt would abort with a long message about platform
// plugins; say plainly what is wrong and where to go instead.
bool hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

} // namespace

int main(int argc, char *argv[])
{
    if (!hasDisplay()) {
        std::fputs("tarvex: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                   "for prices in a terminal run: tarvex-cli table --watch\n",
                   stderr);
        return 2;
    }

    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName(QStringLiteral("Tarvex"));
    QApplication::setOrganizationName(QStringLiteral("Tarvex"));
    QApplication::setApplicationVersion(QStringLiteral(TARVEX_VERSION));

    SingleInstance instance;
    if (!instance.acquire()) {
        std::fputs("Tarvex is already running\n", stderr);
        return 0;
    }

    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    return app.exec();
}
