#include "tray/FloatingStatusWindow.h"
#include "tray/FloatingStatusWindowHost.h"
#include "tray/StatusItemHostFactory.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

class TestFloatingStatusWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void headlessDesktopGetsTheWindow();
    void windowSitsTopRightAndFollowsTheLength_data();
    void windowSitsTopRightAndFollowsTheLength();
    void clickReachesTheItem_data();
    void clickReachesTheItem();
    void partsKeepTheirColours();
};

void TestFloatingStatusWindow::headlessDesktopGetsTheWindow()
{
    // Offscreen there is neither a watcher nor a tray to use.
    const auto host = StatusItemHostFactory::create();
    QVERIFY(qobject_cast<FloatingStatusWindowHost *>(host.get()));
}

void TestFloatingStatusWindow::windowSitsTopRightAndFollowsTheLength_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("itemWidth");
    QTest::newRow("icon") << 22 << 22;
    QTest::newRow("text") << 47 << 47;
    QTest::newRow("variable") << int(StatusItemHost::VariableLength) << 22;
}

void TestFloatingStatusWindow::windowSitsTopRightAndFollowsTheLength()
{
    QFETCH(int, length);
    QFETCH(int, itemWidth);
    FloatingStatusWindowHost host;
    host.setLength(length);
    FloatingStatusWindow *window = host.window();
    QVERIFY(window->isVisible());
    QVERIFY(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(window->windowFlags().testFlag(Qt::FramelessWindowHint));
    // The item plus a small margin on each side.
    QCOMPARE(window->width(), itemWidth + 8);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY(area.contains(window->geometry()));
    QVERIFY(area.right() - window->geometry().right() < 10);
    QVERIFY(window->geometry().top() - area.top() < 10);
    QCOMPARE(host.anchorRect(), window->frameGeometry());
}

void TestFloatingStatusWindow::clickReachesTheItem_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<int>("clicks");
    QTest::newRow("left") << Qt::LeftButton << 1;
    QTest::newRow("right") << Qt::RightButton << 1;
    QTest::newRow("middle") << Qt::MiddleButton << 0;
}

void TestFloatingStatusWindow::clickReachesTheItem()
{
    QFETCH(Qt::MouseButton, button);
    QFETCH(int, clicks);
    FloatingStatusWindowHost host;
    host.setLabel("$812", QColor(0x16, 0xA0, 0x85), QFont());
    QSignalSpy clicked(&host, &StatusItemHost::clicked);
    QTest::mouseClick(host.window(), button);
    QCOMPARE(clicked.size(), clicks);
    // It paints without complaint in both modes.
    QVERIFY(!host.window()->grab().isNull());
    host.setLabel(QString(), QColor(), QFont());
    host.setIcon(QIcon(":/statusItem"));
    host.setHighlighted(true);
    QVERIFY(!host.window()->grab().isNull());
}

// Several markets in one label: each part is drawn in its own colour.
void TestFloatingStatusWindow::partsKeepTheirColours()
{
    FloatingStatusWindow window;
    QFont font = window.font();
    font.setPixelSize(14);
    font.setBold(true);
    const QString text = "$712 · $24";
    window.setItemWidth(QFontMetrics(font).horizontalAdvance(text) + 4);
    window.setLabel(text, Qt::black, font,
                    {{int(QString("$712 · ").size()), QColor(0x16, 0xA0, 0x85)},
                     {int(QString("$24").size()), QColor(0xE7, 0x4C, 0x3C)}});
    const QImage image = window.grab().toImage();
    const auto near = [&image](QColor want) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                count += qAbs(c.red() - want.red()) + qAbs(c.green() - want.green()) +
                             qAbs(c.blue() - want.blue()) <
                         40;
            }
        }
        return count;
    };
    QVERIFY(near(QColor(0x16, 0xA0, 0x85)) > 5);
    QVERIFY(near(QColor(0xE7, 0x4C, 0x3C)) > 5);
}

QTEST_MAIN(TestFloatingStatusWindow)
#include "TestFloatingStatusWindow.moc"
