#include "startup/PlatformChoice.h"

#include <QtTest>
#include <vector>

class TestPlatformChoice : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rule_data();
    void rule();
    void readsTheCommandLine_data();
    void readsTheCommandLine();
    void applySetsThePlatform();
};

void TestPlatformChoice::rule_data()
{
    QTest::addColumn<QString>("waylandDisplay");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("sessionType");
    QTest::addColumn<QString>("platform");
    QTest::addColumn<bool>("platformArgument");
    QTest::addColumn<QString>("desktop");
    QTest::addColumn<bool>("swaySocket");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray xcb("xcb");
    const QByteArray qt; // Qt's own choice
    QTest::newRow("wayland with Xwayland") << "wayland-0"
                                           << ":0"
                                           << "wayland"
                                           << "" << false << "" << false << xcb;
    QTest::newRow("wayland socket only, with Xwayland") << "wayland-1"
                                                        << ":1"
                                                        << ""
                                                        << "" << false << "" << false << xcb;
    QTest::newRow("wayland session type, with Xwayland") << ""
                                                         << ":0"
                                                         << "Wayland"
                                                         << "" << false << "" << false << xcb;
    QTest::newRow("wayland without Xwayland") << "wayland-0"
                                              << ""
                                              << "wayland"
                                              << "" << false << "" << false << qt;
    QTest::newRow("user chose wayland") << "wayland-0"
                                        << ":0"
                                        << "wayland"
                                        << "wayland" << false << "" << false << qt;
    QTest::newRow("user chose xcb") << "wayland-0"
                                    << ":0"
                                    << "wayland"
                                    << "xcb" << false << "" << false << qt;
    QTest::newRow("user chose on the command line") << "wayland-0"
                                                    << ":0"
                                                    << "wayland"
                                                    << "" << true << "" << false << qt;
    QTest::newRow("blank choice is none") << "wayland-0"
                                          << ":0"
                                          << "wayland"
                                          << " " << false << "" << false << xcb;
    QTest::newRow("GNOME on Wayland") << "wayland-0"
                                      << ":0"
                                      << "wayland"
                                      << "" << false << "ubuntu:GNOME" << false << xcb;
    QTest::newRow("sway with Xwayland") << "wayland-1"
                                        << ":0"
                                        << "wayland"
                                        << "" << false << "sway" << true << qt;
    QTest::newRow("sway named only by its socket") << "wayland-1"
                                                   << ":0"
                                                   << ""
                                                   << "" << false << "" << true << qt;
    QTest::newRow("x11 session") << ""
                                 << ":0"
                                 << "x11"
                                 << "" << false << "" << false << qt;
    QTest::newRow("tty") << ""
                         << ""
                         << "tty"
                         << "" << false << "" << false << qt;
    QTest::newRow("headless tests") << ""
                                    << ""
                                    << ""
                                    << "offscreen" << false << "" << false << qt;
}

void TestPlatformChoice::rule()
{
    QFETCH(QString, waylandDisplay);
    QFETCH(QString, display);
    QFETCH(QString, sessionType);
    QFETCH(QString, platform);
    QFETCH(bool, platformArgument);
    QFETCH(QString, desktop);
    QFETCH(bool, swaySocket);
    QFETCH(QByteArray, expected);
    PlatformChoice::Environment environment;
    environment.waylandDisplay = waylandDisplay;
    environment.display = display;
    environment.sessionType = sessionType;
    environment.platform = platform;
    environment.platformArgument = platformArgument;
    environment.desktop = desktop;
    environment.swaySocket = swaySocket;
    QCOMPARE(PlatformChoice::choose(environment), expected);
}

void TestPlatformChoice::readsTheCommandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("platformArgument");
    QTest::newRow("none") << QStringList{"tarvex"} << false;
    QTest::newRow("one dash") << QStringList{"tarvex", "-platform", "wayland"} << true;
    QTest::newRow("two dashes") << QStringList{"tarvex", "--platform", "wayland"} << true;
    QTest::newRow("other option") << QStringList{"tarvex", "-display", ":1"} << false;
    QTest::newRow("program name only") << QStringList{"-platform"} << false;
}

void TestPlatformChoice::readsTheCommandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, platformArgument);
    std::vector<QByteArray> bytes;
    std::vector<char *> argv;
    for (const QString &argument : arguments) {
        bytes.push_back(argument.toLocal8Bit());
    }
    for (QByteArray &b : bytes) {
        argv.push_back(b.data());
    }
    argv.push_back(nullptr);
    QCOMPARE(PlatformChoice::current(int(arguments.size()), argv.data()).platformArgument,
             platformArgument);
}

// The variable Qt reads when the application object is made.
void TestPlatformChoice::applySetsThePlatform()
{
    const QByteArray saved = qgetenv("QT_QPA_PLATFORM");
    const QByteArray savedWayland = qgetenv("WAYLAND_DISPLAY");
    const QByteArray savedDisplay = qgetenv("DISPLAY");
    char name[] = "tarvex";
    char *argv[] = {name, nullptr};
    qunsetenv("QT_QPA_PLATFORM");
    qputenv("WAYLAND_DISPLAY", "wayland-9");
    qputenv("DISPLAY", ":9");
    QCOMPARE(PlatformChoice::apply(1, argv), QByteArray("xcb"));
    QCOMPARE(qgetenv("QT_QPA_PLATFORM"), QByteArray("xcb"));

    qputenv("QT_QPA_PLATFORM", "wayland");
    QCOMPARE(PlatformChoice::apply(1, argv), QByteArray());
    QCOMPARE(qgetenv("QT_QPA_PLATFORM"), QByteArray("wayland"));
    qputenv("QT_QPA_PLATFORM", saved);
    qputenv("WAYLAND_DISPLAY", savedWayland);
    qputenv("DISPLAY", savedDisplay);
}

QTEST_GUILESS_MAIN(TestPlatformChoice)
#include "TestPlatformChoice.moc"
