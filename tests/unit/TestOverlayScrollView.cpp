/*
 * Checks that a scroll view lays its vertical scroller over the content instead of giving it a
 * strip of its own. Rig builds a shown 200 by 200 view with a document of a chosen height; the
 * tests then resize the document or the view, move the scroller or send a wheel event, and read
 * the geometry that results. The scroller has to be visible only while the document is taller than
 * the view, and the viewport keeps the full area either way.
 */
#include "widgets/OverlayScrollView.h"
#include "widgets/OverlayScroller.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

class TestOverlayScrollView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void scrollerFollowsDocumentHeight_data();
    void scrollerFollowsDocumentHeight();
    void growingAndShrinking();
    void followsOwnResize();
    void noDocumentHidesScroller();
    void stillScrolls();
    void wheelOverContentScrolls();
};

namespace {

struct Rig
{
    // Declared first because the view below takes it as parent. Its destructor deletes the view.
    QWidget window;
    OverlayScrollView *view = new OverlayScrollView(&window);
    QWidget *document = new QWidget;
    OverlayScroller *scroller = new OverlayScroller(Qt::Vertical);

    explicit Rig(int documentHeight)
    {
        window.resize(300, 300);
        view->setGeometry(0, 0, 200, 200);
        document->resize(200, documentHeight);
        view->setDocumentView(document);
        view->setVerticalScroller(scroller);
        window.show();
    }
};

void verifyOverlaid(const Rig &rig)
{
    // Whatever the area lays out later must not take the scroller back.
    QCoreApplication::processEvents();
    QVERIFY(rig.scroller->isVisibleTo(rig.view));
    QCOMPARE(rig.scroller->parentWidget(), rig.view);
    // Flush with the right edge of a 200 wide view: 200 - 15 = 185. The numbers are fixed, so this
    // helper fits only a view still at its first size.
    QCOMPARE(rig.scroller->geometry(), QRect(185, 0, 15, 200));
    // Topmost, so it is drawn over the content.
    QCOMPARE(rig.view->children().last(), rig.scroller);
}

} // namespace

void TestOverlayScrollView::scrollerFollowsDocumentHeight_data()
{
    QTest::addColumn<int>("documentHeight");
    QTest::addColumn<bool>("shown");

    // A 200 high document leaves nothing to scroll in a 200 high view; 201 leaves one pixel, which
    // is enough.
    QTest::newRow("shorter") << 150 << false;
    QTest::newRow("same height") << 200 << false;
    QTest::newRow("one taller") << 201 << true;
    QTest::newRow("taller") << 250 << true;
}

void TestOverlayScrollView::scrollerFollowsDocumentHeight()
{
    QFETCH(int, documentHeight);
    QFETCH(bool, shown);

    Rig rig(documentHeight);
    QCOMPARE(rig.view->verticalScrollBar(), rig.scroller);
    // The content covers the whole area, under the scroller too.
    QCOMPARE(rig.view->viewport()->geometry(), QRect(0, 0, 200, 200));
    QCOMPARE(rig.scroller->isVisibleTo(rig.view), shown);
    if (shown) {
        verifyOverlaid(rig);
    }
}

void TestOverlayScrollView::growingAndShrinking()
{
    Rig rig(150);
    QVERIFY(!rig.scroller->isVisibleTo(rig.view));

    // Nothing but the document is touched here, so the view has to notice the new height by
    // itself.
    rig.document->resize(200, 250);
    verifyOverlaid(rig);

    rig.document->resize(200, 120);
    QVERIFY(!rig.scroller->isVisibleTo(rig.view));
    QCOMPARE(rig.view->viewport()->geometry(), QRect(0, 0, 200, 200));
}

void TestOverlayScrollView::followsOwnResize()
{
    Rig rig(250);
    verifyOverlaid(rig);

    // At 300 the view is higher than the 250 document and the scroller goes. At 100 it comes back
    // at the new right edge, 260 - 15 = 245.
    rig.view->resize(260, 300);
    QVERIFY(!rig.scroller->isVisibleTo(rig.view));
    QCOMPARE(rig.view->viewport()->geometry(), QRect(0, 0, 260, 300));

    rig.view->resize(260, 100);
    QVERIFY(rig.scroller->isVisibleTo(rig.view));
    QCOMPARE(rig.scroller->geometry(), QRect(245, 0, 15, 100));
}

void TestOverlayScrollView::noDocumentHidesScroller()
{
    // Built by hand because Rig sets a document every time.
    OverlayScrollView view;
    view.resize(200, 200);
    auto *scroller = new OverlayScroller(Qt::Vertical);
    view.setVerticalScroller(scroller);
    view.show();
    QVERIFY(!scroller->isVisibleTo(&view));
}

void TestOverlayScrollView::stillScrolls()
{
    Rig rig(250);
    // The range is the part that does not fit, 250 - 200 = 50, and its end moves the document up
    // by as much.
    QCOMPARE(rig.scroller->maximum(), 50);
    rig.scroller->setValue(50);
    QCOMPARE(rig.document->y(), -50);
}

void TestOverlayScrollView::wheelOverContentScrolls()
{
    Rig rig(1000);
    // Where a wheel over the content ends up once the content has passed it on.
    QWidget *viewport = rig.view->viewport();
    // A vertical angle delta of -120 is one wheel notch downwards. How far that scrolls depends on
    // settings, so the checks only ask for some movement and a document that matches it.
    QWheelEvent wheel(QPointF(50, 50), viewport->mapToGlobal(QPointF(50, 50)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
    QVERIFY(rig.scroller->value() > 0);
    QCOMPARE(rig.document->y(), -rig.scroller->value());
}

QTEST_MAIN(TestOverlayScrollView)
#include "TestOverlayScrollView.moc"
