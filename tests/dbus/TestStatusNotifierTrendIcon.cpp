#include "presentation/TrendColors.h"
#include "statusbar/StatusItem.h"
#include "tray/StatusNotifierItemHost.h"
#include "tray/StatusNotifierTypes.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QTest>
#include <QWidget>
#include <QtEndian>
#include <memory>

namespace {

// A panel's watcher that takes every item.
class StandInWatcher : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString &) {}
};

bool hasPixel(const SniIconPixmap &pixmap, const QColor &color)
{
    const auto *bytes = reinterpret_cast<const uchar *>(pixmap.bytes.constData());
    for (qsizetype i = 0; i + 4 <= pixmap.bytes.size(); i += 4) {
        if (qFromBigEndian<quint32>(bytes + i) == color.rgba()) {
            return true;
        }
    }
    return false;
}

} // namespace

// Panels that show the item's label draw it in their own colour (GNOME's
// extension, Unity, Budgie): the published icon is where the trend shows.
class TestStatusNotifierTrendIcon : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void iconCarriesTheTrend_data();
    void iconCarriesTheTrend();
    void openPopoverKeepsTheMark();
    void iconModeIsPlain();

private:
    SniIconPixmapList iconPixmaps();

    std::unique_ptr<StandInWatcher> m_watcher;
    std::unique_ptr<QWidget> m_content;
    std::unique_ptr<StatusItem> m_item;
    SniIconPixmapList m_plain;
};

void TestStatusNotifierTrendIcon::initTestCase()
{
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under dbus-run-session");
    StatusNotifierTypes::registerTypes();
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "panel");
    QVERIFY(bus.isConnected());
    m_watcher = std::make_unique<StandInWatcher>();
    QVERIFY(bus.registerObject("/StatusNotifierWatcher", m_watcher.get(),
                               QDBusConnection::ExportAllSlots));
    QVERIFY(bus.registerService(StatusNotifierItemHost::WatcherService));
}

void TestStatusNotifierTrendIcon::cleanupTestCase()
{
    QDBusConnection::disconnectFromBus("panel");
}

void TestStatusNotifierTrendIcon::init()
{
    m_content = std::make_unique<QWidget>();
    m_content->resize(300, 200);
    // Labels shown: the icon stays the picture, beside the label.
    auto host = std::make_unique<StatusNotifierItemHost>(QDBusConnection::sessionBus(), false);
    QVERIFY(host->publish());
    m_item = std::make_unique<StatusItem>(m_content.get(), StatusItem::namedImage("statusItem"),
                                          StatusItem::namedImage("statusItem_selected"), QString(),
                                          std::nullopt, std::move(host));
    m_plain = iconPixmaps();
    QVERIFY(!m_plain.isEmpty());
}

void TestStatusNotifierTrendIcon::cleanup()
{
    m_item.reset();
    m_content.reset();
}

SniIconPixmapList TestStatusNotifierTrendIcon::iconPixmaps()
{
    QDBusMessage get = QDBusMessage::createMethodCall(QDBusConnection::sessionBus().baseService(),
                                                      StatusNotifierItemHost::ItemPath,
                                                      "org.freedesktop.DBus.Properties", "Get");
    get << QString("org.kde.StatusNotifierItem") << QString("IconPixmap");
    // From the panel's connection, without blocking: the item answers from this thread.
    QDBusPendingReply<QDBusVariant> reply = QDBusConnection("panel").asyncCall(get);
    QDeadlineTimer deadline(5000);
    while (!reply.isFinished() && !deadline.hasExpired()) {
        QTest::qWait(5);
    }
    if (!reply.isFinished() || reply.isError()) {
        return {};
    }
    return qdbus_cast<SniIconPixmapList>(reply.value().variant().value<QDBusArgument>());
}

void TestStatusNotifierTrendIcon::iconCarriesTheTrend_data()
{
    QTest::addColumn<QColor>("color");
    QTest::addColumn<int>("trend");
    QTest::newRow("rise") << TrendColors::statusRise() << 1;
    QTest::newRow("fall") << TrendColors::fall() << -1;
    QTest::newRow("unchanged") << TrendColors::statusFlat() << 0;
}

void TestStatusNotifierTrendIcon::iconCarriesTheTrend()
{
    QFETCH(QColor, color);
    QFETCH(int, trend);
    m_item->refreshStatusItemText("$812", color);
    const SniIconPixmapList shown = iconPixmaps();
    QCOMPARE(shown.size(), m_plain.size());
    if (trend == 0) {
        QCOMPARE(shown, m_plain);
        return;
    }
    QVERIFY(shown != m_plain);
    for (const SniIconPixmap &pixmap : shown) {
        QCOMPARE(pixmap.bytes.size(), qsizetype(pixmap.width) * pixmap.height * 4);
        QVERIFY2(hasPixel(pixmap, color), qPrintable(QString::number(pixmap.width)));
        const QColor other = trend > 0 ? TrendColors::fall() : TrendColors::statusRise();
        QVERIFY(!hasPixel(pixmap, other));
    }
    // Rise and fall are told apart by the mark itself, not only by its colour.
    m_item->refreshStatusItemText("$812",
                                  trend > 0 ? TrendColors::fall() : TrendColors::statusRise());
    QVERIFY(iconPixmaps() != shown);
}

// The label turns white while the popover is open; the trend it had stays marked.
void TestStatusNotifierTrendIcon::openPopoverKeepsTheMark()
{
    m_item->refreshStatusItemText("$812", TrendColors::fall());
    m_item->showPopoverAnimated(false);
    const SniIconPixmapList open = iconPixmaps();
    QVERIFY(std::all_of(open.cbegin(), open.cend(), [](const SniIconPixmap &pixmap) {
        return hasPixel(pixmap, TrendColors::fall());
    }));
    m_item->hidePopover();
    m_item->refreshStatusItemText("$812", TrendColors::fall());
    QVERIFY(hasPixel(iconPixmaps().first(), TrendColors::fall()));
}

void TestStatusNotifierTrendIcon::iconModeIsPlain()
{
    m_item->refreshStatusItemText("$812", TrendColors::statusRise());
    m_item->refreshStatusItemText(QString(), std::nullopt);
    QCOMPARE(iconPixmaps(), m_plain);
}

QTEST_MAIN(TestStatusNotifierTrendIcon)
#include "TestStatusNotifierTrendIcon.moc"
