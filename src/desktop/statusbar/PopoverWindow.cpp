#include "statusbar/PopoverWindow.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScreen>
#include <QWindow>

namespace {
constexpr qint64 BackgroundHex = 0x444444;
constexpr qint64 EdgeHex = 0x2B2B2B;
constexpr int FadeMilliseconds = 120;

QRect availableAreaFor(const QRect &anchor)
{
    QScreen *screen = anchor.isEmpty() ? nullptr : QGuiApplication::screenAt(anchor.center());
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    return screen ? screen->availableGeometry() : QRect();
}
} // namespace

PopoverWindow::PopoverWindow(QWidget *content, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_content(content)
{
    setObjectName(QStringLiteral("TarvexPopover"));
    setWindowTitle(QStringLiteral("Tarvex"));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(QRgb(BackgroundHex)));
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);

    if (m_content) {
        m_content->setParent(this);
        m_content->move(Border, Border);
        m_content->installEventFilter(this);
        m_content->show();
    }
    fitToContent();
}

PopoverWindow::~PopoverWindow()
{
    // The content belongs to whoever handed it in; hand it back unharmed.
    if (m_content) {
        m_content->removeEventFilter(this);
        m_content->hide();
        m_content->setParent(nullptr);
    }
}

void PopoverWindow::fitToContent()
{
    QSize inner(200, 100);
    if (m_content) {
        // A content view that set its own size keeps it; otherwise its hint decides.
        inner =
            m_content->testAttribute(Qt::WA_Resized) ? m_content->size() : m_content->sizeHint();
        if (!inner.isValid()) {
            inner = m_content->size();
        }
    }
    const QSize outer = inner + QSize(2 * Border, 2 * Border);
    if (m_content && m_content->size() != inner) {
        m_content->resize(inner);
    }
    setFixedSize(outer);
}

QPoint PopoverWindow::placement(const QSize &size, const QRect &anchor, const QRect &available)
{
    if (available.isEmpty()) {
        return anchor.isEmpty() ? QPoint() : anchor.bottomLeft() + QPoint(0, 1 + Gap);
    }
    // Keep off the screen's side and bottom edges; the top is the panel's.
    const QRect area = available.adjusted(ScreenMargin, 0, -ScreenMargin, -ScreenMargin);
    if (anchor.isEmpty()) {
        return {area.right() + 1 - size.width(), area.top()};
    }

    int x = anchor.x() + (anchor.width() - size.width()) / 2;
    int y = anchor.bottom() + 1 + Gap;
    const bool roomBelow = y + size.height() <= area.bottom() + 1;
    const int above = anchor.top() - Gap - size.height();
    if (!roomBelow && above >= area.top()) {
        y = above;
    }

    x = qBound(area.left(), x, qMax(area.left(), area.right() + 1 - size.width()));
    y = qBound(area.top(), y, qMax(area.top(), area.bottom() + 1 - size.height()));
    return {x, y};
}

bool PopoverWindow::platformHasOpacity()
{
    return !compositorPlacesWindows();
}

bool PopoverWindow::compositorPlacesWindows()
{
    return QGuiApplication::platformName().startsWith(u"wayland");
}

// A top-level window on Wayland goes where the compositor puts it, which may
// be right over the small window that opened it; a popup of that window is
// placed where asked, relative to it.
void PopoverWindow::attachTo(QWidget *anchorWindow)
{
    if (!compositorPlacesWindows() || !anchorWindow || m_attachedTo == anchorWindow ||
        !anchorWindow->windowHandle()) {
        return;
    }
    m_attachedTo = anchorWindow;
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    winId();
    if (QWindow *window = windowHandle()) {
        window->setTransientParent(anchorWindow->windowHandle());
    }
}

void PopoverWindow::showRelativeTo(const QRect &anchor, QWidget *anchorWindow)
{
    attachTo(anchorWindow);
    fitToContent();
    if (m_attachedTo && windowHandle() && windowHandle()->transientParent()) {
        // A popup is placed relative to its window, as far as the platform
        // window knows it (a Wayland client is never told where it is: 0,0);
        // the compositor keeps the popup on screen.
        const QRect parent = m_attachedTo->windowHandle()->geometry();
        move(parent.x() + (parent.width() - width()) / 2, parent.bottom() + 1 + Gap);
    } else {
        move(placement(size(), anchor, availableAreaFor(anchor)));
    }

    if (m_fade) {
        m_fade->stop();
    }
    m_lastShowAnimated = m_animates && platformHasOpacity();
    if (!platformHasOpacity()) {
        show();
    } else if (m_animates) {
        setWindowOpacity(0.0);
        show();
        auto *fade = new QPropertyAnimation(this, "windowOpacity", this);
        fade->setDuration(FadeMilliseconds);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        m_fade = fade;
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    } else {
        setWindowOpacity(1.0);
        show();
    }
    raise();
    // Tab and Space reach the buttons only in the active window.
    activateWindow();
}

void PopoverWindow::closePopover()
{
    if (m_fade) {
        m_fade->stop();
    }
    if (platformHasOpacity()) {
        setWindowOpacity(1.0);
    }
    m_closing = true;
    hide();
    m_closing = false;
}

void PopoverWindow::keyPressEvent(QKeyEvent *event)
{
    // Whatever the content left alone: Escape closes, as in any popup.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PopoverWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && m_closesOnFocusLoss && isVisible() &&
        !isActiveWindow() && !m_closing) {
        closePopover();
        Q_EMIT closedByFocusLoss();
    }
}

bool PopoverWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_content && event->type() == QEvent::Resize && !m_closing) {
        const QSize outer = m_content->size() + QSize(2 * Border, 2 * Border);
        if (outer != size()) {
            setFixedSize(outer);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PopoverWindow::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setPen(QColor(QRgb(EdgeHex)));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void PopoverWindow::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    if (event->isAccepted() && !m_closing) {
        Q_EMIT closedExternally();
    }
}
