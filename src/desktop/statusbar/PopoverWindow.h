#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>

class QPropertyAnimation;

// The dark panel that opens under the status item. A frameless stay-on-top
// tool window, not a Qt::Popup: a popup closes on any outside click and eats
// the very click on the tray icon that should close it. Only the status item
// opens and closes it.
class PopoverWindow : public QWidget
{
    Q_OBJECT

public:
    static constexpr int Gap = 2;
    static constexpr int Border = 1;
    static constexpr int ScreenMargin = 4;

    // Hosts `content` (which may be null) without taking ownership of it.
    explicit PopoverWindow(QWidget *content, QWidget *parent = nullptr);
    ~PopoverWindow() override;

    QWidget *content() const { return m_content; }

    bool isShown() const { return isVisible(); }
    bool animates() const { return m_animates; }
    void setAnimates(bool animates) { m_animates = animates; }
    // Whether the latest show faded in.
    bool lastShowAnimated() const { return m_lastShowAnimated; }

    // Opens under `anchor` (global coordinates), inside the available area of
    // its screen; above it when there is no room below. An empty anchor puts
    // the popover at the top-right corner of the primary screen. `anchorWindow`
    // is the window of ours the anchor is, if any (the small status window):
    // where the compositor places windows, the popover opens as its popup.
    void showRelativeTo(const QRect &anchor, QWidget *anchorWindow = nullptr);
    void closePopover();

    // Whether a lost focus closes the popover. Where clients cannot place
    // windows nor keep them on top (Wayland), the popover is an ordinary window
    // that a click elsewhere would leave open; elsewhere the click that moves
    // the focus may be the one on the item that closes it anyway.
    bool closesOnFocusLoss() const { return m_closesOnFocusLoss; }
    void setClosesOnFocusLoss(bool closes) { m_closesOnFocusLoss = closes; }

    // Whether this platform can make windows translucent (a fade); Wayland's
    // plugin cannot, and says so at every attempt.
    static bool platformHasOpacity();
    // Whether the compositor, not the client, places top-level windows.
    static bool compositorPlacesWindows();

    // Top-left corner for a popover of `size` under `anchor` within `available`.
    static QPoint placement(const QSize &size, const QRect &anchor, const QRect &available);

Q_SIGNALS:
    // The window went away without closePopover(), e.g. the window manager
    // closed it, or Escape.
    void closedExternally();
    // Closed because it lost the focus (see closesOnFocusLoss()).
    void closedByFocusLoss();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void fitToContent();
    void attachTo(QWidget *anchorWindow);

    QPointer<QWidget> m_content;
    QPointer<QPropertyAnimation> m_fade;
    bool m_animates = true;
    bool m_lastShowAnimated = false;
    bool m_closing = false;
    bool m_closesOnFocusLoss = compositorPlacesWindows();
    QPointer<QWidget> m_attachedTo;
};
