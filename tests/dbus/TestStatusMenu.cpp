// The status item's menu as a panel sees it: the item on this private bus,
// its menu read and clicked over com.canonical.dbusmenu from a second
// connection, as a panel in another process does.

#include "alerts/AlertCheck.h"
#include "refresh/MarketFeed.h"
#include "settings/DefaultSettings.h"
#include "settings/SettingsNotifier.h"
#include "settings/SettingsStore.h"
#include "statusbar/PopoverWindow.h"
#include "statusbar/StatusItem.h"
#include "statusbar/StatusMenu.h"
#include "statusbar/TrayPresenter.h"
#include "tray/DBusMenuTypes.h"
#include "tray/StatusNotifierItemHost.h"

#include <QAction>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

const QString kPanel = QStringLiteral("panel");

// The panel's watcher: takes the item and says no more.
class StandInWatcher : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")

public:
    int registrations = 0;

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString &) { ++registrations; }
};

} // namespace

class TestStatusMenu : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void designEntriesFollowTheTable();
    void firstEntryOpensTheTable();

private:
    // A call from the panel's connection to the item's, answered from this
    // thread's event loop.
    QDBusMessage panelCall(const QString &path, const QString &interface, const QString &method,
                           const QVariantList &arguments);
    // The menu's path, as the panel finds it: the item's "Menu" property.
    QString menuPath();
    DBusMenuLayoutItem layout();

    StandInWatcher m_watcher;
    QTemporaryDir m_dir;
    std::unique_ptr<SettingsStore> m_store;
    std::unique_ptr<SettingsNotifier> m_notifier;
    std::unique_ptr<MarketFeed> m_feed;
    std::unique_ptr<TrayPresenter> m_presenter;
};

void TestStatusMenu::initTestCase()
{
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under dbus-run-session");
    registerDBusMenuTypes();
    QDBusConnection panel = QDBusConnection::connectToBus(QDBusConnection::SessionBus, kPanel);
    QVERIFY(panel.isConnected());
    QVERIFY(panel.registerObject("/StatusNotifierWatcher", &m_watcher,
                                 QDBusConnection::ExportAllSlots));
    QVERIFY(panel.registerService(StatusNotifierItemHost::WatcherService));
}

void TestStatusMenu::init()
{
    m_store = std::make_unique<SettingsStore>(m_dir.filePath("settings.json"));
    DefaultSettings::registerDefaults(*m_store);
    m_notifier = std::make_unique<SettingsNotifier>();
    m_feed = std::make_unique<MarketFeed>(
        *m_store, [](TickerClient::SuccessCallback, TickerClient::FailureCallback) {},
        AlertCheck::Deliver());
    m_presenter = std::make_unique<TrayPresenter>(*m_feed, *m_notifier, [] {
        auto host = std::make_unique<StatusNotifierItemHost>(QDBusConnection::sessionBus(), true);
        const bool published = host->publish();
        Q_ASSERT(published);
        return StatusItemPlacement(std::move(host));
    });
    m_presenter->start();
    QTRY_VERIFY(m_watcher.registrations > 0);
}

void TestStatusMenu::cleanup()
{
    m_presenter.reset();
    m_feed.reset();
    m_notifier.reset();
    m_store.reset();
}

void TestStatusMenu::cleanupTestCase()
{
    QDBusConnection::disconnectFromBus(kPanel);
}

QDBusMessage TestStatusMenu::panelCall(const QString &path, const QString &interface,
                                       const QString &method, const QVariantList &arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        QDBusConnection::sessionBus().baseService(), path, interface, method);
    message.setArguments(arguments);
    QDBusPendingCallWatcher watcher(QDBusConnection(kPanel).asyncCall(message));
    QSignalSpy done(&watcher, &QDBusPendingCallWatcher::finished);
    done.wait(5000);
    return watcher.reply();
}

QString TestStatusMenu::menuPath()
{
    const QDBusMessage reply =
        panelCall(StatusNotifierItemHost::ItemPath, "org.freedesktop.DBus.Properties", "Get",
                  {"org.kde.StatusNotifierItem", "Menu"});
    return reply.arguments()
        .value(0)
        .value<QDBusVariant>()
        .variant()
        .value<QDBusObjectPath>()
        .path();
}

DBusMenuLayoutItem TestStatusMenu::layout()
{
    const QDBusMessage reply =
        panelCall(menuPath(), "com.canonical.dbusmenu", "GetLayout", {0, -1, QStringList()});
    return qdbus_cast<DBusMenuLayoutItem>(reply.arguments().value(1));
}

// The table comes first; the entries that were there keep their texts and order.
void TestStatusMenu::designEntriesFollowTheTable()
{
    QCOMPARE(menuPath(), QString("/MenuBar"));
    const DBusMenuLayoutItem root = layout();
    QStringList entries;
    for (const DBusMenuLayoutItem &child : root.children) {
        entries << (child.properties.value("type").toString() == "separator"
                        ? QString("-")
                        : child.properties.value("label").toString());
    }
    QCOMPARE(entries, QStringList({"显示行情", "设置", "状态栏行情", "-", "退出"}));
    QCOMPARE(root.children.at(2).properties.value("children-display").toString(), "submenu");
}

void TestStatusMenu::firstEntryOpensTheTable()
{
    StatusItem *item = m_presenter->statusItem();
    QVERIFY(!item->isActive());
    const int table = layout().children.value(0).id;
    QVERIFY(table > 0);
    QSignalSpy chosen(m_presenter->statusMenu()->menu()->actions().first(), &QAction::triggered);

    const auto click = [&] {
        const QDBusMessage reply =
            panelCall(menuPath(), "com.canonical.dbusmenu", "Event",
                      {table, "clicked", QVariant::fromValue(QDBusVariant(0)), 0u});
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    };
    click();
    QTRY_COMPARE(chosen.size(), 1);
    QVERIFY(item->isActive());
    QVERIFY(item->popover() && item->popover()->isShown());
    // Its content is the price table.
    QCOMPARE(item->popover()->isAncestorOf(item->content()), true);

    // Chosen again while open, the table stays.
    click();
    QTRY_COMPARE(chosen.size(), 2);
    QVERIFY(item->isActive());
    QVERIFY(item->popover()->isShown());
}

QTEST_MAIN(TestStatusMenu)
#include "TestStatusMenu.moc"
