#pragma once

#include <QScrollArea>

// A scroll area whose content fills the whole area and whose vertical
// scroll bar lies over the content's right edge, in a 15-px strip. The bar
// is taken away while the content is not taller than the view.
class OverlayScrollView : public QScrollArea
{
    Q_OBJECT

public:
    static constexpr int ScrollerWidth = 15;

    explicit OverlayScrollView(QWidget *parent = nullptr);

    // Sets the content (QScrollArea::setWidget) and lays out again.
    void setDocumentView(QWidget *document);
    // Replaces the vertical scroll bar (QScrollArea::setVerticalScrollBar,
    // which deletes the old one) and lays out again.
    void setVerticalScroller(QScrollBar *scroller);

    // Lays out the content and the vertical scroll bar.
    void tile();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
};
