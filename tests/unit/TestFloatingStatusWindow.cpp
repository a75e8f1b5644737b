#include "statusbar/PopoverWindow.h"
#include "statusbar/StatusItem.h"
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
    void firstDrawingFitsTheText_data();
    void firstDrawingFitsTheText();
};

namespace {
// The window's size when it is first shown, and what it first draws.
class FirstShow : public QObject
{
public:
    QSize size;
    int shows = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && shows++ == 0) {
            size = static_cast<QWidget *>(watched)->size();
        }
        return QObject::eventFilter(watched, event);
    }
};

// The rightmost column with ink darker than the window's light ground.
int rightmostInk(const QImage &image)
{
    for (int x = image.width() - 2; x > 0; --x) {
        for (int y = 1; y < image.height() - 1; ++y) {
            if (qGray(image.pixel(x, y)) < 160) {
                return x;
            }
        }
    }
    return -1;
}
} // namespace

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
    QTRY_VERIFY(window->isVisible());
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

void TestFloatingStatusWindow::firstDrawingFitsTheText_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("yuan") << QString::fromUtf8("\uFFE54352");
    QTest::newRow("dollars with decimals") << QString("$71.37");
}

// Shown only once it knows its text: the first drawing is the whole price,
// the same as after the popover has been open.
void TestFloatingStatusWindow::firstDrawingFitsTheText()
{
    QFETCH(QString, text);
    QWidget content;
    content.resize(300, 200);
    auto host = std::make_unique<FloatingStatusWindowHost>();
    FloatingStatusWindow *window = host->window();
    // Not mapped at the width of an icon before the item gives its text.
    QVERIFY(!window->isVisible());
    FirstShow first;
    window->installEventFilter(&first);
    StatusItem item(&content, StatusItem::namedImage("statusItem"), QIcon(), text,
                    QColor(Qt::black), std::move(host));
    QTRY_COMPARE(first.shows, 1);
    QCOMPARE(first.size, window->size());
    const int fitted = PriceLabel::fittedWidth(text, PriceLabel::systemFont());
    QCOMPARE(window->width(), fitted + 8);
    const QImage drawn = window->grab().toImage();
    const int ink = rightmostInk(drawn);
    QVERIFY2(ink > window->width() / 2 && ink < window->width() - 4,
             qPrintable(QString::number(ink)));

    item.showPopoverAnimated(false);
    item.hidePopover();
    QCOMPARE(window->size(), first.size);
    QCOMPARE(window->grab().toImage(), drawn);
}

QTEST_MAIN(TestFloatingStatusWindow)
#include "TestFloatingStatusWindow.moc"
