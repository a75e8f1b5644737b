#include "widgets/OverlayScrollView.h"

#include <QEvent>
#include <QScrollBar>

OverlayScrollView::OverlayScrollView(QWidget *parent)
    : QScrollArea(parent)
{
    // The area keeps no room for scroll bars: the content covers all of it
    // and the vertical bar is laid over it by tile().
    setFrameShape(QFrame::NoFrame);
    setViewportMargins(0, 0, 0, 0);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tile();
}

void OverlayScrollView::setDocumentView(QWidget *document)
{
    if (document && document != widget()) {
        setWidget(document);
    }
    tile();
}

void OverlayScrollView::setVerticalScroller(QScrollBar *scroller)
{
    if (scroller && scroller != verticalScrollBar()) {
        setVerticalScrollBar(scroller);
    }
    tile();
}

void OverlayScrollView::tile()
{
    viewport()->setGeometry(rect());

    QScrollBar *scroller = verticalScrollBar();
    // Out of the area's own bar container, straight onto the area, so that
    // it is drawn over the content instead of beside it.
    if (scroller->parentWidget() != this) {
        scroller->setParent(this);
    }
    scroller->setGeometry(width() - ScrollerWidth, 0, ScrollerWidth, height());

    const int documentHeight = widget() ? widget()->height() : 0;
    if (height() >= documentHeight) {
        scroller->hide();
    } else {
        scroller->raise();
        scroller->show();
    }
}

void OverlayScrollView::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    tile();
}

void OverlayScrollView::showEvent(QShowEvent *event)
{
    QScrollArea::showEvent(event);
    tile();
}

bool OverlayScrollView::eventFilter(QObject *watched, QEvent *event)
{
    const bool handled = QScrollArea::eventFilter(watched, event);
    // The content announces its new height through its resize events.
    if (watched == widget() && event->type() == QEvent::Resize) {
        tile();
    }
    return handled;
}
