#include "market/ServerStartHint.h"
#include "market/TickerClient.h"
#include "refresh/MarketFeed.h"
#include "settings/SettingsStore.h"
#include "startup/TickerServerStarter.h"
#include "support/StaleSocket.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <unistd.h>

// The user's systemd manager, as far as the starter uses it: StartUnit queues
// a job and answers with its path; the job's end follows as JobRemoved, sent
// only while a client is subscribed. `answer` is the job's result, or the
// name of the error StartUnit replies with.
class FakeManager : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.systemd1.Manager")

public:
    FakeManager(QDBusConnection bus, QString answer)
        : m_bus(bus)
        , m_answer(std::move(answer))
    {}

    QStringList calls;
    // Runs as the job ends, before its JobRemoved: what the unit does.
    std::function<void()> onDone;

public Q_SLOTS:
    void Subscribe()
    {
        calls << QStringLiteral("Subscribe");
        ++m_subscribers;
    }
    void Unsubscribe()
    {
        calls << QStringLiteral("Unsubscribe");
        --m_subscribers;
    }
    QDBusObjectPath StartUnit(const QString &name, const QString &mode)
    {
        calls << QStringLiteral("StartUnit %1 %2").arg(name, mode);
        if (m_answer.startsWith(u"org.")) {
            sendErrorReply(m_answer, QStringLiteral("Refused by the test"));
            return {};
        }
        const QDBusObjectPath job(QStringLiteral("/org/freedesktop/systemd1/job/7"));
        // After the reply, as the manager runs the job on its next turn.
        QTimer::singleShot(0, this, [this, name, job] {
            if (m_answer == u"done" && onDone) {
                onDone();
            }
            if (m_subscribers > 0) {
                QDBusMessage signal = QDBusMessage::createSignal(
                    TickerServerStarter::kPath, TickerServerStarter::kInterface, "JobRemoved");
                signal << 7u << QVariant::fromValue(job) << name << m_answer;
                m_bus.send(signal);
            }
        });
        return job;
    }

private:
    QDBusConnection m_bus;
    QString m_answer;
    int m_subscribers = 0;
};

class TestTickerServerStarter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startsTheSocketUnit_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("started");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("log");

        const QString viaSystemd = ServerStartHint::text(true);
        QTest::newRow("started") << "done" << true << QString() << QString();
        QTest::newRow("job failed")
            << "failed" << false << viaSystemd << "could not start tarvex-tickerd.socket (failed)";
        QTest::newRow("refused") << "org.freedesktop.DBus.Error.AccessDenied" << false << viaSystemd
                                 << "did not start tarvex-tickerd.socket";
        // A build run from its directory: no unit, the build's address.
        QTest::newRow("not installed")
            << "org.freedesktop.systemd1.NoSuchUnit" << false << QString() << QString();
    }

    void startsTheSocketUnit()
    {
        QFETCH(QString, answer);
        QFETCH(bool, started);
        QFETCH(QString, hint);
        QFETCH(QString, log);

        QDBusConnection managerBus =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, "manager");
        FakeManager manager(managerBus, answer);
        QVERIFY(managerBus.registerObject(TickerServerStarter::kPath, &manager,
                                          QDBusConnection::ExportAllSlots));
        QVERIFY(managerBus.registerService(TickerServerStarter::kService));

        TickerServerStarter starter(QDBusConnection::sessionBus());
        QSignalSpy startedSpy(&starter, &TickerServerStarter::started);
        QSignalSpy cannotStart(&starter, &TickerServerStarter::cannotStart);
        if (!log.isEmpty()) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(log)));
        }
        starter.start();
        // start() returns before the manager has answered.
        QCOMPARE(manager.calls, QStringList());
        // Whatever the outcome, the starter ends its subscription.
        QTRY_VERIFY(manager.calls.contains(u"Unsubscribe"));
        QCOMPARE(manager.calls.mid(0, 2),
                 QStringList({"Subscribe", "StartUnit tarvex-tickerd.socket replace"}));
        QCOMPARE(startedSpy.count(), started ? 1 : 0);
        QCOMPARE(cannotStart.count(), hint.isEmpty() ? 0 : 1);
        QCOMPARE(starter.hint(), hint);

        managerBus.unregisterService(TickerServerStarter::kService);
        managerBus.unregisterObject(TickerServerStarter::kPath);
        QDBusConnection::disconnectFromBus("manager");
    }

    // Once the manager has made the socket, the next fetch goes there, at
    // once; before, the client asks the build's address.
    void fetchesFromTheSocketOnceItListens()
    {
        QTemporaryDir runtime(QDir::tempPath() + "/tvx-XXXXXX");
        QVERIFY(runtime.isValid());
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        qunsetenv("TARVEX_BASE_URL");
        const TickerServerAddress::Choice address = TickerServerAddress::chooseForProcess();
        QCOMPARE(address.source, TickerServerAddress::Source::BuildDefault);
        QCOMPARE(address.socket, TickerServerAddress::Socket::Absent);

        QDBusConnection managerBus =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, "manager");
        FakeManager manager(managerBus, "done");
        const QString socketPath = runtime.filePath("tarvex/tickerd.sock");
        manager.onDone = [&] {
            QDir().mkdir(runtime.filePath("tarvex"));
            QFile::setPermissions(runtime.filePath("tarvex"),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            TestSupport::makeStaleSocket(socketPath);
        };
        QVERIFY(managerBus.registerObject(TickerServerStarter::kPath, &manager,
                                          QDBusConnection::ExportAllSlots));
        QVERIFY(managerBus.registerService(TickerServerStarter::kService));

        SettingsStore store(runtime.filePath("settings.json"));
        TickerClient client(address.baseUrl);
        QList<QUrl> fetchedFrom;
        MarketFeed feed(store, [&](auto, auto) { fetchedFrom << client.baseUrl(); }, {});
        TickerServerStarter starter(QDBusConnection::sessionBus());
        // Anything else than a missing socket at the build's address is let be.
        for (const auto source :
             {TickerServerAddress::Source::Environment, TickerServerAddress::Source::UserSocket}) {
            TickerServerAddress::Choice other = address;
            other.source = source;
            QVERIFY(!starter.startFor(other, client, feed));
        }
        QVERIFY(starter.startFor(address, client, feed));
        QTRY_COMPARE(fetchedFrom.size(), 1);
        QCOMPARE(fetchedFrom.first(), TickerServerAddress::socketUrl(socketPath));
        QCOMPARE(client.baseUrl().toString(), "unix:" + socketPath);

        managerBus.unregisterService(TickerServerStarter::kService);
        managerBus.unregisterObject(TickerServerStarter::kPath);
        QDBusConnection::disconnectFromBus("manager");
        qunsetenv("XDG_RUNTIME_DIR");
    }

    // No systemd user manager on the bus (a desktop started without one, a
    // container): one log line and the popover's hint say how to start the
    // server by hand. Nothing is started under the manager's name.
    void withoutManagerSaysHow_data()
    {
        QTest::addColumn<bool>("noBus");
        QTest::newRow("no manager on the bus") << false;
        QTest::newRow("no session bus") << true;
    }

    void withoutManagerSaysHow()
    {
        QFETCH(bool, noBus);
        QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(
            TickerServerStarter::kService));
        const QDBusConnection bus =
            noBus ? QDBusConnection::connectToBus("unix:path=/nonexistent/bus", "none")
                  : QDBusConnection::sessionBus();
        QCOMPARE(bus.isConnected(), !noBus);
        TickerServerStarter starter(bus);
        QSignalSpy cannotStart(&starter, &TickerServerStarter::cannotStart);
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^Ticker server not started: no (systemd user "
                                                "manager on the session bus|session bus, so no "
                                                "systemd user manager); start it with: "
                                                "tarvex-tickerd --live"));
        starter.start();
        QVERIFY(starter.hint().isEmpty());
        QVERIFY(cannotStart.wait());
        QCOMPARE(cannotStart.count(), 1);
        QCOMPARE(cannotStart.first().first().toString(), starter.hint());
        QCOMPARE(starter.hint(), ServerStartHint::text(false));
        QVERIFY(starter.hint().contains(u"tarvex-tickerd --live"));
    }

    // The hint names the user manager where one runs, the server's own
    // socket option elsewhere, and never the path's value (the user's shell
    // expands it).
    void hintFollowsTheUserManager()
    {
        QTemporaryDir runtime;
        QVERIFY(runtime.isValid());
        QVERIFY(!ServerStartHint::hasUserManager(runtime.path()));
        QVERIFY(QDir(runtime.path()).mkpath("systemd"));
        QFile manager(runtime.filePath("systemd/private"));
        QVERIFY(manager.open(QIODevice::WriteOnly));
        QVERIFY(ServerStartHint::hasUserManager(runtime.path()));
        QVERIFY(!ServerStartHint::hasUserManager(QStringLiteral("relative")));

        QCOMPARE(ServerStartHint::command(true),
                 QStringLiteral("systemctl --user start tarvex-tickerd.socket"));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        QCOMPARE(ServerStartHint::command(false),
                 QStringLiteral(
                     "tarvex-tickerd --live --socket \"$XDG_RUNTIME_DIR/tarvex/tickerd.sock\" &"));
        qunsetenv("XDG_RUNTIME_DIR");
        QCOMPARE(ServerStartHint::command(false), QStringLiteral("tarvex-tickerd --live &"));
        QVERIFY(ServerStartHint::text(true).endsWith(ServerStartHint::command(true)));
    }
};

QTEST_GUILESS_MAIN(TestTickerServerStarter)
#include "TestTickerServerStarter.moc"
