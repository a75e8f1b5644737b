#include "statusbar/PopoverWindow.h"
#include "statusbar/StatusItem.h"
#include "support/FakeStatusItemHost.h"
#include "tray/StatusItemHostFactory.h"
#include "tray/StatusNotifierItemHost.h"
#include "tray/StatusNotifierTypes.h"

#include <QDBusAbstractInterface>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <memory>
#include <vector>

namespace {

const QString kWatcherPath = "/StatusNotifierWatcher";
const QString kItemInterface = "org.kde.StatusNotifierItem";

// A panel's watcher that records who registers.
class StandInWatcher : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")

public:
    QStringList services;
    QStringList senders;

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString &service, const QDBusMessage &message)
    {
        services << service;
        senders << message.service();
    }
};

// The item as a panel sees it, for its signals.
class ItemProxy : public QDBusAbstractInterface
{
    Q_OBJECT

public:
    ItemProxy(const QString &service, const QDBusConnection &connection)
        : QDBusAbstractInterface(service, StatusNotifierItemHost::ItemPath,
                                 "org.kde.StatusNotifierItem", connection, nullptr)
    {}

Q_SIGNALS:
    void XAyatanaNewLabel(const QString &label, const QString &guide);
    void NewIcon();
    void NewToolTip();
};

} // namespace

class TestStatusNotifierItem : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void watcherIsDetected();
    void registersWithTheWatcher();
    void fixedProperties_data();
    void fixedProperties();
    void allPropertiesAtOnce();
    void labelFollowsTheStatusText();
    void iconCarriesThePriceWithoutLabels();
    void activateTogglesThePopover();
    void reRegistersWhenTheWatcherReturns();
    void newWatcherGetsTheItemAtOnce();
    void panelWatchEndsInThePanel();

private:
    // `takeOver`: the new watcher takes the name straight from the running
    // one, as a bar that replaces its predecessor does.
    void startWatcher(bool takeOver = false);
    void stopWatcher();
    QVariant property(const QString &name);
    std::unique_ptr<StatusItem> makePopup(const QString &text, bool iconCarriesText = true);

    int m_connections = 0;
    QString m_watcherConnection;
    std::unique_ptr<StandInWatcher> m_watcher;
    // Watchers whose name was taken over, still connected.
    QStringList m_replacedConnections;
    std::vector<std::unique_ptr<StandInWatcher>> m_replacedWatchers;
    StatusNotifierItemHost *m_host = nullptr;
    std::unique_ptr<QWidget> m_content;
};

void TestStatusNotifierItem::initTestCase()
{
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under dbus-run-session");
    StatusNotifierTypes::registerTypes();
}

void TestStatusNotifierItem::init()
{
    m_content = std::make_unique<QWidget>();
    m_content->resize(300, 200);
    startWatcher();
}

void TestStatusNotifierItem::cleanup()
{
    m_host = nullptr;
    stopWatcher();
    m_content.reset();
}

void TestStatusNotifierItem::startWatcher(bool takeOver)
{
    if (takeOver) {
        m_replacedConnections << m_watcherConnection;
        m_replacedWatchers.push_back(std::move(m_watcher));
    }
    m_watcherConnection = QString("watcher-%1").arg(++m_connections);
    QDBusConnection bus =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_watcherConnection);
    QVERIFY(bus.isConnected());
    m_watcher = std::make_unique<StandInWatcher>();
    QVERIFY(bus.registerObject(kWatcherPath, m_watcher.get(), QDBusConnection::ExportAllSlots));
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> taken =
        bus.interface()->registerService(StatusNotifierItemHost::WatcherService,
                                         takeOver ? QDBusConnectionInterface::ReplaceExistingService
                                                  : QDBusConnectionInterface::DontQueueService,
                                         QDBusConnectionInterface::AllowReplacement);
    QCOMPARE(taken.value(), QDBusConnectionInterface::ServiceRegistered);
}

void TestStatusNotifierItem::stopWatcher()
{
    for (const QString &name : std::as_const(m_replacedConnections)) {
        QDBusConnection::disconnectFromBus(name);
    }
    m_replacedConnections.clear();
    m_replacedWatchers.clear();
    if (m_watcherConnection.isEmpty()) {
        return;
    }
    QDBusConnection::disconnectFromBus(m_watcherConnection);
    m_watcherConnection.clear();
    m_watcher.reset();
}

QVariant TestStatusNotifierItem::property(const QString &name)
{
    QDBusMessage get = QDBusMessage::createMethodCall(QDBusConnection::sessionBus().baseService(),
                                                      StatusNotifierItemHost::ItemPath,
                                                      "org.freedesktop.DBus.Properties", "Get");
    get << kItemInterface << name;
    // Asked from the watcher's connection, and without blocking: the item
    // answers from this very thread.
    QDBusPendingReply<QDBusVariant> reply = QDBusConnection(m_watcherConnection).asyncCall(get);
    QDeadlineTimer deadline(5000);
    while (!reply.isFinished() && !deadline.hasExpired()) {
        QTest::qWait(5);
    }
    if (!reply.isFinished() || reply.isError()) {
        qWarning() << reply.error();
    }
    return !reply.isFinished() || reply.isError() ? QVariant() : reply.value().variant();
}

std::unique_ptr<StatusItem> TestStatusNotifierItem::makePopup(const QString &text,
                                                              bool iconCarriesText)
{
    auto host =
        std::make_unique<StatusNotifierItemHost>(QDBusConnection::sessionBus(), iconCarriesText);
    m_host = host.get();
    if (!host->publish()) {
        return {};
    }
    return std::make_unique<StatusItem>(m_content.get(), StatusItem::namedImage("statusItem"),
                                        StatusItem::namedImage("statusItem_selected"), text,
                                        QColor(0x16, 0xA0, 0x85), std::move(host));
}

void TestStatusNotifierItem::watcherIsDetected()
{
    QVERIFY(StatusNotifierItemHost::watcherAvailable(QDBusConnection::sessionBus()));
    stopWatcher();
    QTRY_VERIFY(!StatusNotifierItemHost::watcherAvailable(QDBusConnection::sessionBus()));
}

void TestStatusNotifierItem::registersWithTheWatcher()
{
    auto popup = makePopup(QString());
    QVERIFY(popup);
    QSignalSpy registered(m_host, &StatusNotifierItemHost::registered);
    QTRY_COMPARE(m_watcher->services.size(), 1);
    QCOMPARE(m_watcher->services.first(), m_host->serviceName());
    QCOMPARE(m_watcher->senders.first(), QDBusConnection::sessionBus().baseService());
    QVERIFY(QDBusConnection::sessionBus().interface()->isServiceRegistered(m_host->serviceName()));
    QTRY_COMPARE(registered.size(), 1);
}

void TestStatusNotifierItem::fixedProperties_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("Id") << "Id" << QVariant(QString("tarvex"));
    QTest::newRow("Category") << "Category" << QVariant(QString("ApplicationStatus"));
    QTest::newRow("Title") << "Title" << QVariant(QString("Tarvex"));
    QTest::newRow("Status") << "Status" << QVariant(QString("Active"));
    QTest::newRow("ItemIsMenu") << "ItemIsMenu" << QVariant(false);
    QTest::newRow("label in icon mode") << "XAyatanaLabel" << QVariant(QString());
}

void TestStatusNotifierItem::fixedProperties()
{
    QFETCH(QString, name);
    QFETCH(QVariant, expected);
    auto popup = makePopup(QString());
    QVERIFY(popup);
    QCOMPARE(property(name), expected);
}

void TestStatusNotifierItem::allPropertiesAtOnce()
{
    auto popup = makePopup("$812");
    QVERIFY(popup);
    // Panels read everything with one GetAll; every custom type must marshal.
    QDBusMessage getAll = QDBusMessage::createMethodCall(
        QDBusConnection::sessionBus().baseService(), StatusNotifierItemHost::ItemPath,
        "org.freedesktop.DBus.Properties", "GetAll");
    getAll << kItemInterface;
    QDBusPendingReply<QVariantMap> reply = QDBusConnection(m_watcherConnection).asyncCall(getAll);
    QTRY_VERIFY(reply.isFinished());
    QVERIFY2(!reply.isError(), qPrintable(reply.error().message()));
    const QVariantMap all = reply.value();
    for (const char *name : {"Id", "Category", "Title", "Status", "IconPixmap", "ToolTip",
                             "XAyatanaLabel", "XAyatanaLabelGuide", "ItemIsMenu"}) {
        QVERIFY2(all.contains(name), name);
    }
    QCOMPARE(all.value("XAyatanaLabel").toString(), QString("$812"));
    const SniToolTip toolTip = qdbus_cast<SniToolTip>(all.value("ToolTip").value<QDBusArgument>());
    QCOMPARE(toolTip.title, QString("Tarvex"));
    QCOMPARE(toolTip.description, QString("$812"));
}

void TestStatusNotifierItem::labelFollowsTheStatusText()
{
    auto popup = makePopup(QString::fromUtf8("\uFFE527"));
    QVERIFY(popup);
    QCOMPARE(property("XAyatanaLabel").toString(), QString::fromUtf8("\uFFE527"));
    QCOMPARE(property("XAyatanaLabelGuide").toString(), QString::fromUtf8("\uFFE500"));

    ItemProxy proxy(QDBusConnection::sessionBus().baseService(),
                    QDBusConnection(m_watcherConnection));
    QSignalSpy labels(&proxy, &ItemProxy::XAyatanaNewLabel);
    QSignalSpy toolTips(&proxy, &ItemProxy::NewToolTip);
    // The match rule reaches the bus before anything is emitted.
    property("Id");

    popup->refreshStatusItemText(QString::fromUtf8("\uFFE5128"), QColor(0xE7, 0x4C, 0x3C));
    QTRY_COMPARE(labels.size(), 1);
    QCOMPARE(labels.first().at(0).toString(), QString::fromUtf8("\uFFE5128"));
    QCOMPARE(labels.first().at(1).toString(), QString::fromUtf8("\uFFE5000"));
    QCOMPARE(property("XAyatanaLabel").toString(), QString::fromUtf8("\uFFE5128"));
    QTRY_COMPARE(toolTips.size(), 1);

    // The same text again says nothing new.
    popup->refreshStatusItemText(QString::fromUtf8("\uFFE5128"), QColor(0xE7, 0x4C, 0x3C));
    property("Id");
    QCOMPARE(labels.size(), 1);

    popup->refreshStatusItemText(QString(), std::nullopt);
    QTRY_COMPARE(labels.size(), 2);
    QCOMPARE(labels.last().at(0).toString(), QString());
}

void TestStatusNotifierItem::iconCarriesThePriceWithoutLabels()
{
    auto popup = makePopup(QString());
    QVERIFY(popup);
    const auto iconPixmaps = [this] {
        return qdbus_cast<SniIconPixmapList>(property("IconPixmap").value<QDBusArgument>());
    };
    const SniIconPixmapList icon = iconPixmaps();
    QVERIFY(!icon.isEmpty());
    for (const SniIconPixmap &pixmap : icon) {
        QCOMPARE(pixmap.bytes.size(), qsizetype(pixmap.width) * pixmap.height * 4);
    }

    popup->refreshStatusItemText("$812", QColor(0x16, 0xA0, 0x85));
    const SniIconPixmapList price = iconPixmaps();
    QVERIFY(!price.isEmpty());
    QVERIFY(price != icon);
    QVERIFY(std::all_of(price.cbegin(), price.cend(),
                        [](const SniIconPixmap &p) { return p.width == p.height; }));

    popup->refreshStatusItemText(QString(), std::nullopt);
    QCOMPARE(iconPixmaps(), icon);
}

void TestStatusNotifierItem::activateTogglesThePopover()
{
    auto popup = makePopup("$812");
    QVERIFY(popup);
    auto activate = [this](int x, int y) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QDBusConnection::sessionBus().baseService(), StatusNotifierItemHost::ItemPath,
            kItemInterface, "Activate");
        call << x << y;
        QDBusPendingReply<> reply = QDBusConnection(m_watcherConnection).asyncCall(call);
        QTRY_VERIFY(reply.isFinished());
        QVERIFY(!reply.isError());
    };

    activate(200, 10);
    QVERIFY(popup->isActive());
    QVERIFY(popup->popover() && popup->popover()->isShown());
    QVERIFY(m_host->anchorRect().contains(QPoint(200, 10)));
    QVERIFY(popup->popover()->geometry().top() > 10);
    QCOMPARE(popup->priceLabel()->textColor(), QColor(Qt::white));

    activate(200, 10);
    QVERIFY(!popup->isActive());
    QVERIFY(!popup->popover()->isShown());
    QCOMPARE(popup->priceLabel()->textColor(), QColor(Qt::black));
}

void TestStatusNotifierItem::reRegistersWhenTheWatcherReturns()
{
    auto popup = makePopup("$812");
    QVERIFY(popup);
    QTRY_COMPARE(m_watcher->services.size(), 1);

    // The panel restarts: its watcher goes away and a new one comes.
    stopWatcher();
    startWatcher();
    QTRY_COMPARE(m_watcher->services.size(), 1);
    QCOMPARE(m_watcher->services.first(), m_host->serviceName());
    QCOMPARE(property("XAyatanaLabel").toString(), QString("$812"));
}

void TestStatusNotifierItem::newWatcherGetsTheItemAtOnce()
{
    auto popup = makePopup("$812");
    QVERIFY(popup);
    QTRY_COMPARE(m_watcher->services.size(), 1);
    const StandInWatcher *first = m_watcher.get();

    // The bar restarts, its new watcher taking the name from the old one with
    // no gap between them; the new bar listens before it takes the name.
    const QString panel = QString("panel-%1").arg(++m_connections);
    QDBusConnection panelBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, panel);
    ItemProxy proxy(QDBusConnection::sessionBus().baseService(), panelBus);
    QSignalSpy icons(&proxy, &ItemProxy::NewIcon);
    QSignalSpy labels(&proxy, &ItemProxy::XAyatanaNewLabel);
    property("Id");
    startWatcher(true);

    QTRY_COMPARE(m_watcher->services.size(), 1);
    QCOMPARE(m_watcher->services.first(), m_host->serviceName());
    QCOMPARE(first->services.size(), 1);
    // It draws the item now, not at the next change of the price.
    QTRY_VERIFY(!icons.isEmpty());
    QTRY_VERIFY(!labels.isEmpty());
    QCOMPARE(labels.last().at(0).toString(), QString("$812"));
    QCOMPARE(property("XAyatanaLabel").toString(), QString("$812"));
    QDBusConnection::disconnectFromBus(panel);
}

void TestStatusNotifierItem::panelWatchEndsInThePanel()
{
    // Started before the panel: a window of our own that looks for it.
    stopWatcher();
    int looks = 0;
    StatusItemPlacement placement(std::make_unique<FakeStatusItemHost>(), [&looks] {
        ++looks;
        return StatusItemHostFactory::createStatusNotifierItem(QDBusConnection::sessionBus());
    });
    StatusItem item(m_content.get(), StatusItem::namedImage("statusItem"),
                    StatusItem::namedImage("statusItem_selected"), "$812", QColor(0x16, 0xA0, 0x85),
                    std::move(placement));
    QVERIFY(item.isWatchingForPanel());
    QVERIFY(!item.checkForPanel());
    QVERIFY(qobject_cast<FakeStatusItemHost *>(item.host()));

    // The panel comes: the item moves in, and the watch is over.
    QTest::failOnWarning(QRegularExpression("cannot"));
    startWatcher();
    QVERIFY(item.checkForPanel());
    auto *inPanel = qobject_cast<StatusNotifierItemHost *>(item.host());
    QVERIFY(inPanel);
    QVERIFY(!item.isWatchingForPanel());
    QTRY_COMPARE(m_watcher->services.size(), 1);
    QCOMPARE(property("XAyatanaLabel").toString(), QString("$812"));

    // No further item is made or exported.
    QVERIFY(!item.checkForPanel());
    QCOMPARE(looks, 2);
    QCOMPARE(item.host(), inPanel);
    property("Id");
    QCOMPARE(m_watcher->services.size(), 1);

    // The bar restarts: the item that moved in is registered again.
    stopWatcher();
    startWatcher();
    QTRY_COMPARE(m_watcher->services.size(), 1);
    QCOMPARE(m_watcher->services.first(), inPanel->serviceName());
}

QTEST_MAIN(TestStatusNotifierItem)
#include "TestStatusNotifierItem.moc"
