#include "startup/PlatformChoice.h"

#include <QStringList>
#include <QtGlobal>
#include <string_view>

PlatformChoice::Environment PlatformChoice::current(int argc, char *argv[])
{
    Environment environment;
    environment.waylandDisplay = qEnvironmentVariable("WAYLAND_DISPLAY");
    environment.display = qEnvironmentVariable("DISPLAY");
    environment.sessionType = qEnvironmentVariable("XDG_SESSION_TYPE");
    environment.platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    environment.desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    environment.swaySocket = qEnvironmentVariableIsSet("SWAYSOCK");
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        // Qt takes the option with one dash or two.
        if (argument == "-platform" || argument == "--platform") {
            environment.platformArgument = true;
        }
    }
    return environment;
}

QByteArray PlatformChoice::choose(const Environment &environment)
{
    if (!environment.platform.trimmed().isEmpty() || environment.platformArgument) {
        return {};
    }
    const bool wayland = !environment.waylandDisplay.isEmpty() ||
                         environment.sessionType.compare(u"wayland", Qt::CaseInsensitive) == 0;
    if (!wayland || environment.display.isEmpty()) {
        return {};
    }
    const bool sway = environment.swaySocket ||
                      environment.desktop.split(u':').contains(u"sway", Qt::CaseInsensitive);
    if (sway) {
        return {};
    }
    return QByteArrayLiteral("xcb");
}

QByteArray PlatformChoice::apply(int argc, char *argv[])
{
    const QByteArray platform = choose(current(argc, argv));
    if (!platform.isEmpty()) {
        qputenv("QT_QPA_PLATFORM", platform);
    }
    return platform;
}
