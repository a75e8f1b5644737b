#include "statusbar/PopoverWindow.h"
#include "statusbar/StatusItem.h"
#include "support/FakeStatusItemHost.h"

#include <QApplication>
#include <QLineEdit>
#include <QPixmap>
#include <QtTest>

namespace {
QIcon squareIcon(QColor color)
{
    QPixmap pixmap(22, 22);
    pixmap.fill(color);
    return QIcon(pixmap);
}
} // namespace

// How the open popover goes away by itself: Escape, and where the compositor
// keeps it from being placed and kept on top, a lost focus.
class TestPopoverWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void escapeCloses_data();
    void escapeCloses();
    void escapeInTheContentCloses();
    void focusLossCloses();
    void focusLossKeepsItOpenWhereNotAsked();
    void clickThatTookTheFocusDoesNotReopen();
    void opacityOnlyWhereThePlatformHasIt();

private:
    PopoverWindow *open();

    std::unique_ptr<QWidget> m_content;
    FakeStatusItemHost *m_host = nullptr;
    std::unique_ptr<StatusItem> m_item;
    std::unique_ptr<QWidget> m_elsewhere;
};

void TestPopoverWindow::init()
{
    m_content = std::make_unique<QWidget>();
    m_content->resize(300, 200);
    auto host = std::make_unique<FakeStatusItemHost>();
    m_host = host.get();
    m_item =
        std::make_unique<StatusItem>(m_content.get(), squareIcon(Qt::yellow), squareIcon(Qt::blue),
                                     QStringLiteral("$812"), QColor(Qt::black), std::move(host));
    m_elsewhere = std::make_unique<QWidget>();
    m_elsewhere->setGeometry(0, 400, 200, 100);
}

void TestPopoverWindow::cleanup()
{
    m_elsewhere.reset();
    m_item.reset();
    m_content.reset();
}

PopoverWindow *TestPopoverWindow::open()
{
    m_item->showPopoverAnimated(false);
    PopoverWindow *popover = m_item->popover();
    if (popover) {
        popover->activateWindow();
        if (!QTest::qWaitForWindowActive(popover)) {
            return nullptr;
        }
    }
    return popover;
}

void TestPopoverWindow::escapeCloses_data()
{
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("closes");
    QTest::newRow("Escape") << Qt::KeyboardModifiers(Qt::NoModifier) << true;
    QTest::newRow("Shift+Escape") << Qt::KeyboardModifiers(Qt::ShiftModifier) << false;
}

void TestPopoverWindow::escapeCloses()
{
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, closes);
    PopoverWindow *popover = open();
    QVERIFY(popover);
    QTest::keyClick(popover, Qt::Key_Escape, modifiers);
    QCOMPARE(popover->isShown(), !closes);
    QCOMPARE(m_item->isActive(), !closes);
    QCOMPARE(m_host->highlighted, !closes);
    if (closes) {
        QCOMPARE(m_host->color, QColor(Qt::black));
    }
}

// The key goes to the focused control first and reaches the window unless used.
void TestPopoverWindow::escapeInTheContentCloses()
{
    auto *field = new QLineEdit(m_content.get());
    PopoverWindow *popover = open();
    QVERIFY(popover);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Escape);
    QVERIFY(!popover->isShown());
    QVERIFY(!m_item->isActive());
}

void TestPopoverWindow::focusLossCloses()
{
    PopoverWindow *popover = open();
    QVERIFY(popover);
    popover->setClosesOnFocusLoss(true);
    QSignalSpy closed(popover, &PopoverWindow::closedByFocusLoss);
    m_elsewhere->show();
    m_elsewhere->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_elsewhere.get()));
    QTRY_COMPARE(closed.size(), 1);
    QVERIFY(!popover->isShown());
    QVERIFY(!m_item->isActive());
    QVERIFY(!m_host->highlighted);
}

void TestPopoverWindow::focusLossKeepsItOpenWhereNotAsked()
{
    PopoverWindow *popover = open();
    QVERIFY(popover);
    popover->setClosesOnFocusLoss(false);
    m_elsewhere->show();
    m_elsewhere->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_elsewhere.get()));
    QVERIFY(!popover->isActiveWindow());
    QVERIFY(popover->isShown());
    QVERIFY(m_item->isActive());
}

// A click on the item takes the focus from the popover, which closes; the
// same click then arrives as the item's click and must leave it closed.
void TestPopoverWindow::clickThatTookTheFocusDoesNotReopen()
{
    PopoverWindow *popover = open();
    QVERIFY(popover);
    popover->setClosesOnFocusLoss(true);
    m_elsewhere->show();
    m_elsewhere->activateWindow();
    QTRY_VERIFY(!popover->isShown());
    m_host->click();
    QVERIFY(!popover->isShown());
    QVERIFY(!m_item->isActive());
    // The next click opens it again.
    m_host->click();
    QVERIFY(popover->isShown());
    QVERIFY(m_item->isActive());
}

// Wayland's plugin has no window opacity and warns at every call: the fade is
// left out there, and the popover still opens.
void TestPopoverWindow::opacityOnlyWhereThePlatformHasIt()
{
    QCOMPARE(PopoverWindow::platformHasOpacity(),
             !QGuiApplication::platformName().startsWith(QLatin1String("wayland")));
    QCOMPARE(PopoverWindow::compositorPlacesWindows(), !PopoverWindow::platformHasOpacity());
    m_item->showPopoverAnimated(true);
    QVERIFY(m_item->popover()->isShown());
    QCOMPARE(m_item->popover()->lastShowAnimated(), PopoverWindow::platformHasOpacity());
}

QTEST_MAIN(TestPopoverWindow)
#include "TestPopoverWindow.moc"
