#include "AlertDelivery.h"
#include "SessionBusNotifier.h"
#include "notifications/NotificationImage.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsStore.h"
#include "support/SilentNotifications.h"
#include "support/StandInNotifications.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <csignal>
#include <memory>

class TestSessionBusNotifier : public QObject
{
    Q_OBJECT

private:
    QDBusConnection m_serverBus{QString()};
    QByteArray m_busAddress;
    QByteArray m_runtimeDir;

    // On a thread of its own: the stand-in answers from this thread's event
    // loop, which the notifier's blocking call would otherwise stall.
    static bool deliverAside(SessionBusNotifier &notifier, const QString &title,
                             const QString &body, qint64 *elapsedMs = nullptr)
    {
        bool delivered = false;
        std::unique_ptr<QThread> thread(
            QThread::create([&] { delivered = notifier.deliver(title, body); }));
        QElapsedTimer timer;
        timer.start();
        thread->start();
        (void)QTest::qWaitFor([&] { return thread->isFinished(); }, 60000);
        thread->wait();
        if (elapsedMs != nullptr) {
            *elapsedMs = timer.elapsed();
        }
        return delivered;
    }

    static void setEnvironment(const char *name, const QByteArray &value)
    {
        if (value.isNull()) {
            qunsetenv(name);
        } else {
            qputenv(name, value);
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "needs a private session bus");
        m_serverBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "stand-in");
        QVERIFY(m_serverBus.isConnected());
        // Nothing on this bus may serve notifications but the stand-ins.
        QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(
            "org.freedesktop.Notifications"));
        m_busAddress = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        m_runtimeDir = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR") ? qgetenv("XDG_RUNTIME_DIR")
                                                                    : QByteArray();
    }

    void cleanup()
    {
        setEnvironment("DBUS_SESSION_BUS_ADDRESS", m_busAddress);
        setEnvironment("XDG_RUNTIME_DIR", m_runtimeDir);
    }

    void sendsTheCall_data()
    {
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("sent");
        const QString plain = "OkCoin LTC的价格已经大于￥150";
        const QString marked = "<a href=\"x\">火币</a> & <b>1</b>的价格已经大于￥1";
        QTest::newRow("plain text, markup server")
            << QStringList{"body", "body-markup"} << plain << plain;
        QTest::newRow("markup characters, markup server")
            << QStringList{"actions", "body", "body-markup"} << marked
            << "&lt;a href=\"x\"&gt;火币&lt;/a&gt; &amp; &lt;b&gt;1&lt;/b&gt;的价格已经大于￥1";
        QTest::newRow("markup characters, plain server")
            << QStringList{"body", "body-hyperlinks"} << marked << marked;
        QTest::newRow("no capabilities at all") << QStringList{} << marked << marked;
        // libdbus takes NUL-terminated text, and ends the process on a string
        // that is not UTF-8.
        QTest::newRow("NUL and a lone surrogate")
            << QStringList{"body"} << QString("a") + QChar(0) + "b" + QChar(0xD800) + "c"
            << "ab?c";
    }

    void sendsTheCall()
    {
        QFETCH(QStringList, capabilities);
        QFETCH(QString, body);
        QFETCH(QString, sent);
        StandInNotifications server(capabilities);
        QVERIFY(server.serve(m_serverBus));
        SessionBusNotifier notifier;

        QVERIFY(deliverAside(notifier, "Tarvex", body));

        QCOMPARE(server.calls.size(), 1);
        const StandInNotifications::Call &call = server.calls.first();
        QCOMPARE(call.appName, QString("Tarvex"));
        QCOMPARE(call.replacesId, 0u);
        QCOMPARE(call.appIcon, QString("tarvex"));
        QCOMPARE(call.summary, QString("Tarvex"));
        QCOMPARE(call.body, sent);
        QVERIFY(call.actions.isEmpty());
        QCOMPARE(call.hints.keys(), QStringList{"desktop-entry"});
        QCOMPARE(call.hints.value("desktop-entry").toString(), QString("tarvex"));
        QCOMPARE(call.expireTimeout, -1);
    }

    void asksForTheSound_data()
    {
        QTest::addColumn<QVariant>("stored"); // the alert sound setting; invalid: none
        QTest::addColumn<QString>("sound");   // null: no "sound-name" hint
        QTest::newRow("nothing stored: silent") << QVariant() << QString();
        QTest::newRow("ticked") << QVariant(true) << "message-new-instant";
        QTest::newRow("unticked") << QVariant(false) << QString();
    }

    // The command's alert delivery reads the setting as the alert goes out.
    // It runs here, on the main thread, as in the command: the settings store
    // is the main thread's alone. The stand-in answers from a thread of its own.
    void asksForTheSound()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, sound);
        SettingsStore store(SettingsStore::standardFilePath());
        store.setValue(SettingsKeys::AlertSound, stored);
        QThread serverThread;
        serverThread.start();
        auto *server = new StandInNotifications({"body"});
        server->moveToThread(&serverThread);
        bool serving = false;
        QMetaObject::invokeMethod(
            server, [&] { serving = server->serve(m_serverBus); }, Qt::BlockingQueuedConnection);
        QList<StandInNotifications::Call> calls;
        if (serving) {
            SessionBusNotifier notifier;
            AlertDelivery::commandLine(store, notifier)("Tarvex",
                                                        "OkCoin LTC的价格已经上涨5%，现价￥157");
        }
        QMetaObject::invokeMethod(
            server,
            [&] {
                calls = server->calls;
                delete server;
            },
            Qt::BlockingQueuedConnection);
        serverThread.quit();
        serverThread.wait();
        store.removeValue(SettingsKeys::AlertSound);
        QVERIFY(serving);

        QCOMPARE(calls.size(), 1);
        const QVariantMap &hints = calls.first().hints;
        QCOMPARE(hints.contains("sound-name"), !sound.isNull());
        QCOMPARE(hints.value("sound-name").toString(), sound);
        QCOMPARE(hints.value("desktop-entry").toString(), QString("tarvex"));
    }

    void sendsThePicture()
    {
        StandInNotifications server({"body"});
        QVERIFY(server.serve(m_serverBus));
        SessionBusNotifier notifier;
        QImage picture(3, 2, QImage::Format_ARGB32);
        picture.fill(Qt::transparent);
        picture.setPixelColor(0, 0, QColor(255, 0, 0));
        picture.setPixelColor(2, 1, QColor(0, 0, 255, 128));
        notifier.setAppImage(picture);
        notifier.setAppIcon("/usr/share/icons/hicolor/64x64/apps/tarvex.png");

        QVERIFY(deliverAside(notifier, "Tarvex", "body"));

        QCOMPARE(server.calls.size(), 1);
        QCOMPARE(server.calls.first().appIcon,
                 QString("/usr/share/icons/hicolor/64x64/apps/tarvex.png"));
        const QVariantMap &hints = server.calls.first().hints;
        QCOMPARE(hints.value("desktop-entry").toString(), QString("tarvex"));
        const auto image = qdbus_cast<NotificationImage>(hints.value("image-data"));
        QCOMPARE(image.width, 3);
        QCOMPARE(image.height, 2);
        QCOMPARE(image.rowStride, 12);
        QVERIFY(image.hasAlpha);
        QCOMPARE(image.bitsPerSample, 8);
        QCOMPARE(image.channels, 4);
        QByteArray expected(24, '\0');
        expected.replace(0, 4, QByteArray("\xff\x00\x00\xff", 4));
        expected.replace(20, 4, QByteArray("\x00\x00\xff\x80", 4));
        QCOMPARE(image.data.toHex(), expected.toHex());
    }

    void asksForCapabilitiesOnce()
    {
        StandInNotifications server({"body-markup"});
        QVERIFY(server.serve(m_serverBus));
        SessionBusNotifier notifier;
        for (const char *body : {"one", "two", "<three>"}) {
            QVERIFY(deliverAside(notifier, "Tarvex", body));
        }
        QCOMPARE(server.capabilityQueries, 1);
        QStringList bodies;
        for (const auto &call : server.calls) {
            bodies << call.body;
        }
        QCOMPARE(bodies, (QStringList{"one", "two", "&lt;three&gt;"}));
    }

    void noServiceIsFalseAtOnce()
    {
        SessionBusNotifier notifier;
        qint64 elapsed = 0;
        QVERIFY(!deliverAside(notifier, "Tarvex", "one", &elapsed));
        // The bus says so right away; nothing waits for a time-out.
        QVERIFY2(elapsed < 1500, QByteArray::number(elapsed));

        // A server that starts later is found by the next notification.
        StandInNotifications server({"body-markup"});
        QVERIFY(server.serve(m_serverBus));
        QVERIFY(deliverAside(notifier, "Tarvex", "a & b"));
        QCOMPARE(server.calls.size(), 1);
        QCOMPARE(server.calls.first().body, QString("a &amp; b"));
    }

    void hungServerHoldsBriefly()
    {
        SilentNotifications server;
        QVERIFY(server.serve(m_serverBus));
        SessionBusNotifier notifier;
        qint64 elapsed = 0;
        QVERIFY(!deliverAside(notifier, "Tarvex", "one", &elapsed));
        QCOMPARE(server.callsTaken, 1);
        // Far under the bus's default of 25 s.
        QVERIFY2(elapsed < 10000, QByteArray::number(elapsed));
        // The next ones do not wait again.
        QVERIFY(!deliverAside(notifier, "Tarvex", "two"));
        QCOMPARE(server.callsTaken, 1);
    }

    void noBus_data()
    {
        QTest::addColumn<QByteArray>("address");
        QTest::addColumn<bool>("runtimeDir");
        QTest::newRow("no such socket") << QByteArray("unix:path=/nonexistent/bus") << false;
        QTest::newRow("not an address") << QByteArray("nonsense") << false;
        QTest::newRow("no address, nothing in the runtime dir") << QByteArray() << true;
        QTest::newRow("no address, no runtime dir") << QByteArray() << false;
    }

    void noBus()
    {
        QFETCH(QByteArray, address);
        QFETCH(bool, runtimeDir);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        setEnvironment("DBUS_SESSION_BUS_ADDRESS", address);
        setEnvironment("XDG_RUNTIME_DIR", runtimeDir ? dir.path().toUtf8() : QByteArray());
        SessionBusNotifier notifier;
        QVERIFY(!notifier.deliver("Tarvex", "one"));
        QVERIFY(!notifier.deliver("Tarvex", "two"));
    }

    void busGoingAwayIsNoExit()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString socket = dir.filePath("bus");
        QProcess daemon;
        daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1",
                                     "--address=unix:path=" + socket});
        QVERIFY(daemon.waitForStarted());
        QTRY_VERIFY(daemon.canReadLine());
        const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
        auto serverBus = QDBusConnection::connectToBus(address, "going-away");
        QVERIFY(serverBus.isConnected());
        StandInNotifications server({"body"});
        QVERIFY(server.serve(serverBus));

        // Found through the runtime dir, as on a desktop that sets no address.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("XDG_RUNTIME_DIR", dir.path().toUtf8());
        // Seen from outside: a command piped into `head` must still end with it.
        std::signal(SIGPIPE, SIG_DFL);
        SessionBusNotifier notifier;
        QVERIFY(deliverAside(notifier, "Tarvex", "one"));
        QCOMPARE(server.calls.size(), 1);

        daemon.kill();
        QVERIFY(daemon.waitForFinished());
        QVERIFY(!deliverAside(notifier, "Tarvex", "two"));
        QVERIFY(!deliverAside(notifier, "Tarvex", "three"));
        QCOMPARE(server.calls.size(), 1);
        struct sigaction pipe = {};
        QCOMPARE(sigaction(SIGPIPE, nullptr, &pipe), 0);
        QVERIFY(pipe.sa_handler == SIG_DFL);
        QDBusConnection::disconnectFromBus("going-away");
    }
};

QTEST_GUILESS_MAIN(TestSessionBusNotifier)
#include "TestSessionBusNotifier.moc"
