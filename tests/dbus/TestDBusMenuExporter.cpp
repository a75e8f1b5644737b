#include "tray/DBusMenuExporter.h"
#include "tray/DBusMenuTypes.h"

#include <QActionGroup>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

// A panel's view of the menu: what it reads over the bus and what its clicks do.
class TestDBusMenuExporter : public QObject
{
    Q_OBJECT

private:
    // The panel's connection: a second one, as a real panel is another process.
    QDBusConnection panel()
    {
        return QDBusConnection::connectToBus(QDBusConnection::SessionBus, "panel");
    }

    QDBusMessage call(const QString &method, const QVariantList &arguments)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(
            QDBusConnection::sessionBus().baseService(), DBusMenuExporter::ObjectPath,
            "com.canonical.dbusmenu", method);
        message.setArguments(arguments);
        // Asynchronous: the exporter answers from this thread's event loop.
        QDBusPendingCallWatcher watcher(panel().asyncCall(message));
        QSignalSpy done(&watcher, &QDBusPendingCallWatcher::finished);
        done.wait(5000);
        return watcher.reply();
    }

    static DBusMenuLayoutItem layoutOf(const QDBusMessage &reply)
    {
        return qdbus_cast<DBusMenuLayoutItem>(reply.arguments().value(1));
    }

private Q_SLOTS:
    void initTestCase() { registerDBusMenuTypes(); }

    void layoutAndClicks()
    {
        QMenu menu;
        int settings = 0;
        menu.addAction("设置", [&settings] { ++settings; });
        QMenu *markets = menu.addMenu("状态栏行情");
        auto *group = new QActionGroup(markets);
        QAction *none = markets->addAction("无");
        QAction *ltc = markets->addAction("OkCoin_LTC");
        for (QAction *a : {none, ltc}) {
            a->setCheckable(true);
            group->addAction(a);
        }
        none->setChecked(true);
        menu.addSeparator();
        QAction *quit = menu.addAction("&Quit");
        quit->setEnabled(false);

        DBusMenuExporter exporter(QDBusConnection::sessionBus(), &menu);
        QVERIFY(exporter.publish());

        const QDBusMessage reply = call("GetLayout", {0, -1, QStringList()});
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        const DBusMenuLayoutItem root = layoutOf(reply);
        QCOMPARE(root.children.size(), 4);
        QCOMPARE(root.children[0].properties.value("label").toString(), "设置");
        const DBusMenuLayoutItem sub = root.children[1];
        QCOMPARE(sub.properties.value("children-display").toString(), "submenu");
        QCOMPARE(sub.children.size(), 2);
        QCOMPARE(sub.children[0].properties.value("toggle-type").toString(), "radio");
        QCOMPARE(sub.children[0].properties.value("toggle-state").toInt(), 1);
        // dbusmenu's mnemonic is "_": a real underscore is doubled, "&" becomes "_".
        QCOMPARE(sub.children[1].properties.value("label").toString(), "OkCoin__LTC");
        QCOMPARE(root.children[2].properties.value("type").toString(), "separator");
        QCOMPARE(root.children[3].properties.value("label").toString(), "_Quit");
        QCOMPARE(root.children[3].properties.value("enabled").toBool(), false);

        // A click on 设置 triggers it, once the bus call is answered.
        call("Event", {root.children[0].id, "clicked", QVariant::fromValue(QDBusVariant(0)), 0u});
        QTRY_COMPARE(settings, 1);
        // A disabled entry or an unknown id does nothing.
        call("Event", {root.children[3].id, "clicked", QVariant::fromValue(QDBusVariant(0)), 0u});
        const DBusMenuEventList events{{9999, "clicked", QDBusVariant(0), 0}};
        const QDBusMessage unknown = call("EventGroup", {QVariant::fromValue(events)});
        QCOMPARE(qdbus_cast<QList<int>>(unknown.arguments().value(0)), QList<int>{9999});

        // A change in the menu is announced, and the new state is read back.
        QSignalSpy updated(&exporter, &DBusMenuExporter::layoutUpdated);
        ltc->setChecked(true);
        QTRY_COMPARE(updated.count(), 1);
        const DBusMenuLayoutItem after = layoutOf(call("GetLayout", {sub.id, 1, QStringList()}));
        QCOMPARE(after.children[1].properties.value("toggle-state").toInt(), 1);
        QCOMPARE(after.children[0].properties.value("toggle-state").toInt(), 0);
        QDBusConnection::disconnectFromBus("panel");
    }
};

QTEST_MAIN(TestDBusMenuExporter)
#include "TestDBusMenuExporter.moc"
