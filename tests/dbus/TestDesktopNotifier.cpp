#include "notifications/DesktopNotifier.h"
#include "notifications/NotificationImage.h"
#include "support/StandInNotifications.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QSignalSpy>
#include <QTest>
#include <memory>

class TestDesktopNotifier : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<StandInNotifications> m_server;
    QDBusConnection m_serverBus{QString()};

    // Registered before the code under test calls it.
    void startServer(const QStringList &capabilities)
    {
        m_server = std::make_unique<StandInNotifications>(capabilities);
        QVERIFY(m_server->serve(m_serverBus));
    }

    void stopServer() { m_server.reset(); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "needs a private session bus");
        m_serverBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "stand-in");
        QVERIFY(m_serverBus.isConnected());
        // Nothing on this bus may serve notifications but the stand-in.
        QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(
            "org.freedesktop.Notifications"));
    }

    void cleanup() { stopServer(); }

    void deliversOverTheBus_data()
    {
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("sent");
        const QString plain = "OkCoin LTC的价格已经大于￥150";
        const QString marked = "<a href=\"x\">火币</a> & <b>1</b>的价格已经大于￥1";
        QTest::newRow("plain text, markup server")
            << QStringList{"body", "body-markup"} << plain << plain;
        QTest::newRow("plain text, plain server") << QStringList{"body"} << plain << plain;
        QTest::newRow("markup characters, markup server")
            << QStringList{"actions", "body", "body-markup"} << marked
            << "&lt;a href=\"x\"&gt;火币&lt;/a&gt; &amp; &lt;b&gt;1&lt;/b&gt;的价格已经大于￥1";
        QTest::newRow("markup characters, plain server")
            << QStringList{"body", "body-hyperlinks"} << marked << marked;
        QTest::newRow("no capabilities at all") << QStringList{} << marked << marked;
    }

    void deliversOverTheBus()
    {
        QFETCH(QStringList, capabilities);
        QFETCH(QString, body);
        QFETCH(QString, sent);
        startServer(capabilities);
        DesktopNotifier center(QDBusConnection::sessionBus());
        int balloons = 0;
        center.setBalloonCallback([&](const QString &, const QString &) { return ++balloons > 0; });
        QSignalSpy delivered(&center, &DesktopNotifier::delivered);

        center.deliver("Tarvex", body);
        // Asynchronous: the server has not been reached when deliver returns.
        QVERIFY(m_server->calls.isEmpty());
        QVERIFY(delivered.wait());

        QCOMPARE(m_server->calls.size(), 1);
        const StandInNotifications::Call &call = m_server->calls.first();
        QCOMPARE(call.appName, QString("Tarvex"));
        QCOMPARE(call.replacesId, 0u);
        QCOMPARE(call.appIcon, QString("tarvex"));
        QCOMPARE(call.summary, QString("Tarvex"));
        QCOMPARE(call.body, sent);
        QVERIFY(call.actions.isEmpty());
        QCOMPARE(call.expireTimeout, -1);
        QCOMPARE(delivered.first().at(2).value<DesktopNotifier::Route>(),
                 DesktopNotifier::Route::Bus);
        QCOMPARE(balloons, 0);
    }

    void asksForTheSound_data()
    {
        QTest::addColumn<QString>("sound"); // null: none asked for
        QTest::newRow("none") << QString();
        QTest::newRow("the alert sound") << "message-new-instant";
    }

    void asksForTheSound()
    {
        QFETCH(QString, sound);
        startServer({"body", "sound"});
        DesktopNotifier center(QDBusConnection::sessionBus());
        QSignalSpy delivered(&center, &DesktopNotifier::delivered);
        center.deliver("Tarvex", "OkCoin LTC的价格已经上涨5%，现价￥157", sound);
        QVERIFY(delivered.wait());
        QCOMPARE(m_server->calls.size(), 1);
        const QVariantMap &hints = m_server->calls.first().hints;
        QCOMPARE(hints.contains("sound-name"), !sound.isNull());
        QCOMPARE(hints.value("sound-name").toString(), sound);
    }

    void sendsThePicture_data()
    {
        QTest::addColumn<bool>("clearImage");
        QTest::addColumn<int>("side");
        QTest::newRow("the program's icon") << false << 64;
        QTest::newRow("image cleared: none sent") << true << 0;
    }

    void sendsThePicture()
    {
        QFETCH(bool, clearImage);
        QFETCH(int, side);
        startServer({"body"});
        DesktopNotifier center(QDBusConnection::sessionBus());
        if (clearImage) {
            center.setAppImage(QImage());
        }
        QSignalSpy delivered(&center, &DesktopNotifier::delivered);
        center.deliver("Tarvex", "body");
        QVERIFY(delivered.wait());
        QCOMPARE(m_server->calls.size(), 1);
        const QVariantMap &hints = m_server->calls.first().hints;
        QCOMPARE(hints.value("desktop-entry").toString(), QString("org.tarvex.Tarvex"));
        QCOMPARE(hints.contains("image-data"), side > 0);
        if (side == 0) {
            return;
        }
        // Carried as pixels: it shows where no icon theme knows "tarvex".
        const auto image = qdbus_cast<NotificationImage>(hints.value("image-data"));
        QCOMPARE(image.width, side);
        QCOMPARE(image.height, side);
        QCOMPARE(image.rowStride, side * 4);
        QVERIFY(image.hasAlpha);
        QCOMPARE(image.bitsPerSample, 8);
        QCOMPARE(image.channels, 4);
        QCOMPARE(image.data.size(), qsizetype(side) * side * 4);
        // Not a blank square: some pixel is opaque.
        bool opaque = false;
        for (qsizetype i = 3; i < image.data.size(); i += 4) {
            opaque = opaque || quint8(image.data.at(i)) == 255;
        }
        QVERIFY(opaque);
    }

    void asksForCapabilitiesOnceAndKeepsOrder()
    {
        startServer({"body-markup"});
        DesktopNotifier center(QDBusConnection::sessionBus());
        center.setAppIcon("/usr/share/icons/hicolor/64x64/apps/tarvex.png");
        QSignalSpy delivered(&center, &DesktopNotifier::delivered);
        for (const char *body : {"one", "two", "three"}) {
            center.deliver("Tarvex", body);
        }
        QTRY_COMPARE(delivered.size(), 3);
        center.deliver("Tarvex", "four");
        QTRY_COMPARE(delivered.size(), 4);
        QCOMPARE(m_server->capabilityQueries, 1);
        QStringList bodies;
        for (const auto &call : m_server->calls) {
            bodies << call.body;
            QCOMPARE(call.appIcon, QString("/usr/share/icons/hicolor/64x64/apps/tarvex.png"));
        }
        QCOMPARE(bodies, (QStringList{"one", "two", "three", "four"}));
    }

    void waitsForDeliveries_data()
    {
        QTest::addColumn<bool>("server");
        QTest::newRow("server") << true;
        QTest::newRow("no server") << false;
    }

    void waitsForDeliveries()
    {
        QFETCH(bool, server);
        if (server) {
            startServer({"body-markup"});
        }
        DesktopNotifier center(QDBusConnection::sessionBus());
        int balloons = 0;
        center.setBalloonCallback([&](const QString &, const QString &) { return ++balloons > 0; });
        QCOMPARE(center.pendingDeliveries(), 0);
        QVERIFY(center.waitForDeliveries());
        center.deliver("Tarvex", "one");
        center.deliver("Tarvex", "two");
        QCOMPARE(center.pendingDeliveries(), 2);
        QVERIFY(center.waitForDeliveries(QDeadlineTimer::Forever));
        QCOMPARE(center.pendingDeliveries(), 0);
        QCOMPARE(server ? m_server->calls.size() : balloons, 2);
    }

    void noServiceFallsBackToTheBalloon()
    {
        DesktopNotifier center(QDBusConnection::sessionBus());
        QStringList balloons;
        center.setBalloonCallback([&](const QString &title, const QString &body) {
            balloons << title << body;
            return true;
        });
        QSignalSpy delivered(&center, &DesktopNotifier::delivered);
        center.deliver("Tarvex", "火币的价格已经小于￥5 & <b>");
        QVERIFY(delivered.wait());
        QCOMPARE(balloons, (QStringList{"Tarvex", "火币的价格已经小于￥5 & <b>"}));
        QCOMPARE(delivered.first().at(2).value<DesktopNotifier::Route>(),
                 DesktopNotifier::Route::Balloon);

        // A server that starts later is found by the next notification.
        startServer({"body-markup"});
        center.deliver("Tarvex", "later");
        QTRY_COMPARE(delivered.size(), 2);
        QCOMPARE(delivered.last().at(2).value<DesktopNotifier::Route>(),
                 DesktopNotifier::Route::Bus);
        QCOMPARE(m_server->calls.size(), 1);
        QCOMPARE(balloons.size(), 2);
    }

    void neitherServiceNorBalloonLogs_data()
    {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("balloonFails");
        QTest::newRow("no service, no balloon") << true << false;
        QTest::newRow("no service, balloon cannot show") << true << true;
        QTest::newRow("no bus at all") << false << false;
    }

    void neitherServiceNorBalloonLogs()
    {
        QFETCH(bool, connected);
        QFETCH(bool, balloonFails);
        DesktopNotifier center(connected ? QDBusConnection::sessionBus()
                                         : QDBusConnection("no such connection"));
        if (balloonFails) {
            center.setBalloonCallback([](const QString &, const QString &) { return false; });
        }
        QSignalSpy delivered(&center, &DesktopNotifier::delivered);
        QTest::ignoreMessage(QtInfoMsg, "Tarvex: OkCoin的价格已经大于$1");
        center.deliver("Tarvex", "OkCoin的价格已经大于$1");
        QTRY_COMPARE(delivered.size(), 1);
        QCOMPARE(delivered.first().at(2).value<DesktopNotifier::Route>(),
                 DesktopNotifier::Route::Log);
    }

    void escaping_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nothing to escape") << "火币 \"'"
                                           << "火币 \"'";
        QTest::newRow("all three") << "a<b>&c"
                                   << "a&lt;b&gt;&amp;c";
        QTest::newRow("already escaped stays literal") << "&amp;"
                                                       << "&amp;amp;";
    }

    void escaping()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(DesktopNotifier::escapedForMarkup(text), expected);
    }
};

QTEST_GUILESS_MAIN(TestDesktopNotifier)
#include "TestDesktopNotifier.moc"
