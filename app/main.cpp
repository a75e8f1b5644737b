#include "TarvexConfig.h"
#include "language/Translations.h"
#include "market/TickerClient.h"
#include "market/TickerServerAddress.h"
#include "notifications/DesktopNotifier.h"
#include "process/InstanceBus.h"
#include "process/SingleInstance.h"
#include "refresh/HistoryFeed.h"
#include "refresh/MarketFeed.h"
#include "settings/SettingsNotifier.h"
#include "settings/SettingsStore.h"
#include "settings/UserSettings.h"
#include "startup/Launcher.h"
#include "startup/PlatformChoice.h"
#include "startup/TickerServerStarter.h"
#include "statusbar/TrayPresenter.h"
#include "tray/StatusItemHostFactory.h"
#include "widgets/AccessibleComboBox.h"

#include <QApplication>
#include <cstdio>
#include <optional>
#include <string_view>

namespace {

// Without any display Qt would abort with a long message about platform
// plugins; say plainly what is wrong and where to go instead.
bool hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

void printUsage(FILE *to)
{
    std::fprintf(to,
                 "Usage: tarvex [options]\n"
                 "Bitcoin and Litecoin prices in the system tray.\n\n"
                 "Options:\n"
                 "  -h, --help     Show this help and exit.\n"
                 "  -v, --version  Show the version and exit.\n"
                 "Qt's own options (-platform, -display, ...) are accepted too.\n\n"
                 "The ticker server is $TARVEX_BASE_URL, else your own server's socket\n"
                 "unix:$XDG_RUNTIME_DIR/tarvex/tickerd.sock where it is there (a socket of\n"
                 "yours in a directory only you can write to), else %s: an http:// or\n"
                 "https:// address, or unix:/path/to/socket (unix:/path/to/socket:/path/ for\n"
                 "requests below a path) for a server on a unix domain socket. Where the\n"
                 "socket is missing, Tarvex asks your systemd user manager to start\n"
                 "tarvex-tickerd.socket.\n"
                 "For prices in a terminal: tarvex-cli table --watch\n",
                 TARVEX_BASE_URL);
}

// Answered before anything starts, with or without a display.
std::optional<int> answerInformationOptions(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (argument == "--help" || argument == "-h") {
            printUsage(stdout);
            return 0;
        }
        if (argument == "--version" || argument == "-v") {
            std::printf("tarvex %s (%s)\n", TARVEX_VERSION, TARVEX_BUILD_NUMBER);
            return 0;
        }
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char *argv[])
{
    if (const std::optional<int> code = answerInformationOptions(argc, argv)) {
        return *code;
    }
    if (!hasDisplay()) {
        std::fputs("tarvex: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                   "for prices in a terminal run: tarvex-cli table --watch\n",
                   stderr);
        return 2;
    }

    const TickerServerAddress::Choice address = TickerServerAddress::chooseForProcess();
    const QUrl &baseUrl = address.baseUrl;
    if (!TickerClient::isUsableBaseUrl(baseUrl)) {
        std::fprintf(stderr, "tarvex: not an http:// address in $TARVEX_BASE_URL: %s\n",
                     qPrintable(baseUrl.toString()));
        return 2;
    }

    // On Wayland with Xwayland at hand: xcb, where the popover opens under the
    // item and the small window stays on top (QT_QPA_PLATFORM=wayland keeps Wayland).
    PlatformChoice::apply(argc, argv);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // Also the class of our X11 windows (the instance is the program's file
    // name): the desktop entry's StartupWMClass, so docks match them to it.
    QApplication::setApplicationName(QStringLiteral(TARVEX_APPLICATION_NAME));
    QApplication::setOrganizationName(QStringLiteral("Tarvex"));
    QApplication::setApplicationVersion(QStringLiteral(TARVEX_VERSION));
    // Wayland compositors and docks find the icon and name through it.
    QGuiApplication::setDesktopFileName(QStringLiteral(TARVEX_DESKTOP_ID));
    // Before any widget: forms take their texts when they are built.
    Translations::install();
    AccessibleComboBox::installFactory();
    // Qt has taken its own options out by now; any other option is a typo.
    // Plain arguments are let through: the relaunch passes one.
    for (const QString &argument : QCoreApplication::arguments().mid(1)) {
        if (argument.startsWith(u'-')) {
            std::fprintf(stderr, "tarvex: unknown option %s\n\n", qPrintable(argument));
            printUsage(stderr);
            return 2;
        }
    }

    SingleInstance instance;
    // A relaunch (which passes a plain argument) waits for the old instance
    // to let go; any other second start brings the running one forward.
    const bool relaunched = QCoreApplication::arguments().size() > 1;
    if (!instance.acquire(relaunched ? SingleInstance::kRelaunchWait
                                     : std::chrono::milliseconds(0))) {
        if (!relaunched && InstanceBus::askRunningInstance(QDBusConnection::sessionBus())) {
            std::fputs("Tarvex is already running; its price table is open now\n", stderr);
            return 0;
        }
        if (relaunched || !instance.acquire()) {
            std::fputs("Tarvex is already running\n", stderr);
            return 0;
        }
    }

    // Everything the program is made of, built once and handed down; torn
    // down in reverse, before the application object.
    SettingsStore store(SettingsStore::standardFilePath());
    SettingsNotifier notifier;
    DesktopNotifier notifications(QDBusConnection::sessionBus());
    TickerClient client(baseUrl);
    MarketFeed feed(store, MarketFeed::fetchingFrom(client),
                    [&store, &notifications](const QString &title, const QString &body) {
                        // The sound is read when the alert goes out.
                        notifications.deliver(title, body, UserSettings(store).alertSoundName());
                    });
    // The 走势 column's and the charts' history, from wherever the client
    // fetches; it asks nothing while neither is on screen.
    HistoryFeed history([&client] { return client.baseUrl(); });
    TrayPresenter manager(feed, notifier, &StatusItemHostFactory::choose,
                          &StatusItemHostFactory::createExtraTrayIcon);
    manager.setHistoryFeed(&history);
    manager.setServerAddress(baseUrl);
    Launcher launcher(store, notifier, feed, manager, notifications);
    launcher.launch();
    // Installed but not listening yet (the packages came after the login):
    // the user's systemd manager starts the socket, and the next fetch goes
    // there at once.
    TickerServerStarter starter(QDBusConnection::sessionBus());
    // The popover names the server it cannot reach, and says how to start one.
    QObject::connect(&starter, &TickerServerStarter::started, &manager,
                     [&manager, &client] { manager.setServerAddress(client.baseUrl()); });
    QObject::connect(&starter, &TickerServerStarter::cannotStart, &manager,
                     &TrayPresenter::setStartHint);
    starter.startFor(address, client, feed);
    return app.exec();
}
