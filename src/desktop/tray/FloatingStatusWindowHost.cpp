#include "tray/FloatingStatusWindowHost.h"

#include "tray/FloatingStatusWindow.h"

FloatingStatusWindowHost::FloatingStatusWindowHost(QObject *parent)
    : StatusItemHost(parent)
    , m_window(std::make_unique<FloatingStatusWindow>())
{
    connect(m_window.get(), &FloatingStatusWindow::clicked, this, &StatusItemHost::clicked);
    // Shown once the item has said what it shows: mapped at the width of its
    // text, the window is never drawn cut at the width of an icon first.
    QMetaObject::invokeMethod(
        m_window.get(),
        [window = m_window.get()] {
            window->placeAtCorner();
            window->show();
        },
        Qt::QueuedConnection);
}

FloatingStatusWindowHost::~FloatingStatusWindowHost() = default;

void FloatingStatusWindowHost::setLength(int length)
{
    m_window->setItemWidth(length == VariableLength ? 22 : length);
}

void FloatingStatusWindowHost::setLabel(const QString &text, const QColor &color, const QFont &font)
{
    m_window->setLabel(text, color, font);
}

void FloatingStatusWindowHost::setIcon(const QIcon &icon)
{
    m_window->setIcon(icon);
}

void FloatingStatusWindowHost::setHighlighted(bool highlighted)
{
    m_window->setHighlighted(highlighted);
}

void FloatingStatusWindowHost::setToolTip(const QString &toolTip)
{
    m_window->setToolTip(toolTip);
}

QRect FloatingStatusWindowHost::anchorRect() const
{
    return m_window->frameGeometry();
}

QWidget *FloatingStatusWindowHost::anchorWindow() const
{
    return m_window.get();
}

void FloatingStatusWindowHost::setMenu(QMenu *menu)
{
    m_window->setMenu(menu);
}

void FloatingStatusWindowHost::setColoredLabel(const QString &text, const QColor &color,
                                               const QList<StatusColorRun> &runs, const QFont &font)
{
    m_window->setLabel(text, color, font, runs);
}
