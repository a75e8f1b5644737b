#include "events/NotificationCenter.h"
#include "language/Translations.h"
#include "preferences/NotifyViewController.h"
#include "preferences/PreferencesWindowController.h"
#include "settings/DefaultSettings.h"
#include "settings/SettingsStore.h"
#include "widgets/AccessibleComboBox.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>

// What a screen reader hears: the program's widgets as the AT-SPI bridge
// exports them on the accessibility bus, read from another process. Qt's
// bridge needs a real X display: the test starts its own Xvfb.

namespace {

constexpr char kServe[] = "--serve";

// The served side: the preferences window and an alert row, in the
// language of its locale, until it is ended.
int serve(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Translations::install();
    AccessibleComboBox::installFactory();
    SettingsStore store(QString::fromLocal8Bit(qgetenv("TARVEX_ATSPI_SETTINGS")));
    DefaultSettings::registerDefaults(store);
    NotificationCenter center;
    auto preferences = PreferencesWindowController::createDefault(store, center);
    preferences->showWindow();
    NotifyViewController row(store, center,
                             AlertRule{"id", "OkCoin LTC", "大于", "USD", "150", false});
    row.setWindowTitle(QStringLiteral("row"));
    row.show();
    return app.exec();
}

struct Node
{
    QString role;
    QString name;
};

class AtSpiReader
{
public:
    explicit AtSpiReader(const QDBusConnection &bus)
        : m_bus(bus)
    {}

    QList<std::pair<QString, QString>> children(const QString &service, const QString &path) const
    {
        QList<std::pair<QString, QString>> result;
        const QDBusMessage reply = call(service, path, QStringLiteral("org.a11y.atspi.Accessible"),
                                        QStringLiteral("GetChildren"));
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            return result;
        }
        const QDBusArgument list = reply.arguments().first().value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            QString childService;
            QDBusObjectPath childPath;
            list.beginStructure();
            list >> childService >> childPath;
            list.endStructure();
            result.append({childService, childPath.path()});
        }
        list.endArray();
        return result;
    }

    Node node(const QString &service, const QString &path) const
    {
        const QDBusMessage role = call(service, path, QStringLiteral("org.a11y.atspi.Accessible"),
                                       QStringLiteral("GetRoleName"));
        const QDBusMessage name = call(
            service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
            {QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("Name")});
        const auto first = [](const QDBusMessage &reply) {
            return reply.arguments().isEmpty() ? QVariant() : reply.arguments().first();
        };
        return {first(role).toString(), first(name).value<QDBusVariant>().variant().toString()};
    }

    // Every node under `path`, depth first.
    void walk(const QString &service, const QString &path, QList<Node> &nodes, int depth = 0) const
    {
        nodes.append(node(service, path));
        // The items of a pop-up list are not what we look for.
        if (depth > 12 || nodes.size() > 2000 || nodes.last().role == u"list") {
            return;
        }
        for (const auto &[childService, childPath] : children(service, path)) {
            walk(childService, childPath, nodes, depth + 1);
        }
    }

private:
    QDBusMessage call(const QString &service, const QString &path, const QString &interface,
                      const QString &method, const QVariantList &arguments = {}) const
    {
        QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
        message.setArguments(arguments);
        return m_bus.call(message, QDBus::Block, 5000);
    }

    QDBusConnection m_bus;
};

} // namespace

class TestAtSpiNames : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void names_data();
    void names();

private:
    QTemporaryDir m_dir;
    QProcess m_xvfb;
    QString m_display;
    QDBusConnection m_a11yBus{QString()};
};

void TestAtSpiNames::initTestCase()
{
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "needs a private session bus");
    QVERIFY(m_dir.isValid());
    // The accessibility bus puts its socket in the runtime directory, which
    // the test environment points into the build tree.
    QVERIFY(QDir(qEnvironmentVariable("XDG_RUNTIME_DIR")).exists());

    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    QVERIFY2(!xvfb.isEmpty(), "Xvfb (package xvfb) is needed");
    // -displayfd 1: Xvfb picks a free display and writes its number on stdout.
    m_xvfb.start(xvfb,
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                  QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                  QStringLiteral("1024x768x24")});
    QVERIFY(m_xvfb.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(m_xvfb.canReadLine(), 10000);
    m_display = u':' + QString::fromLatin1(m_xvfb.readLine().trimmed());

    // Asking for the address starts the accessibility bus.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
            QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")),
        QDBus::Block, 10000);
    QVERIFY2(reply.type() == QDBusMessage::ReplyMessage,
             "org.a11y.Bus (package at-spi2-core) is needed");
    m_a11yBus =
        QDBusConnection::connectToBus(reply.arguments().first().toString(), QStringLiteral("a11y"));
    QVERIFY(m_a11yBus.isConnected());
}

void TestAtSpiNames::cleanupTestCase()
{
    QDBusConnection::disconnectFromBus(QStringLiteral("a11y"));
    m_xvfb.terminate();
    m_xvfb.waitForFinished(5000);
}

void TestAtSpiNames::names_data()
{
    QTest::addColumn<QString>("lang");
    // role name -> accessible name, each of which must be there.
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("C") << "C.UTF-8" << QStringList{"combo box:显示货币",
                                                   "combo box:状态栏行情",
                                                   "text:刷新间隔（秒）",
                                                   "combo box:市场",
                                                   "combo box:条件",
                                                   "combo box:货币",
                                                   "text:价格",
                                                   "check box:通用",
                                                   "check box:提醒",
                                                   "check box:关于",
                                                   "panel:更多行情",
                                                   "check box:Kraken",
                                                   "check box:Binance LTC"};
    QTest::newRow("en_US") << "en_US.UTF-8"
                           << QStringList{"combo box:Display currency",
                                          "combo box:Market in the status bar",
                                          "text:Refresh interval (seconds)",
                                          "combo box:Market",
                                          "combo box:Condition",
                                          "combo box:Currency",
                                          "text:Price",
                                          "check box:General",
                                          "check box:Alerts",
                                          "check box:About",
                                          "panel:More markets",
                                          "check box:Kraken",
                                          "check box:Binance LTC"};
}

void TestAtSpiNames::names()
{
    QFETCH(QString, lang);
    QFETCH(QStringList, expected);

    QProcess served;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    env.insert(QStringLiteral("LANG"), lang);
    env.insert(QStringLiteral("TARVEX_ATSPI_SETTINGS"),
               m_dir.filePath(lang + QStringLiteral(".json")));
    served.setProcessEnvironment(env);
    served.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    served.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kServe)});
    QVERIFY(served.waitForStarted());

    // The program registers with the registry once its windows are up.
    const AtSpiReader reader(m_a11yBus);
    const QString registry = QStringLiteral("org.a11y.atspi.Registry");
    const QString root = QStringLiteral("/org/a11y/atspi/accessible/root");
    QStringList seen;
    const auto read = [&] {
        seen.clear();
        for (const auto &[service, path] : reader.children(registry, root)) {
            QList<Node> nodes;
            reader.walk(service, path, nodes);
            for (const Node &node : nodes) {
                seen << node.role + u':' + node.name;
            }
        }
        for (const QString &entry : expected) {
            if (!seen.contains(entry)) {
                return false;
            }
        }
        return true;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(read(), qPrintable(seen.join(u'|')), 15000);
    // No combo box is named by the choice it shows.
    for (const char *value : {"combo box:CNY", "combo box:USD", "combo box:OkCoin LTC"}) {
        QVERIFY2(!seen.contains(QString::fromUtf8(value)), value);
    }

    served.terminate();
    QVERIFY(served.waitForFinished(5000));
    // The next row's program must not find this one still registered.
    QTRY_VERIFY_WITH_TIMEOUT(reader.children(registry, root).isEmpty(), 10000);
}

int main(int argc, char *argv[])
{
    if (argc > 1 && std::strcmp(argv[1], kServe) == 0) {
        return serve(argc, argv);
    }
    QCoreApplication app(argc, argv);
    TestAtSpiNames test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestAtSpiNames.moc"
