#include "tray/StatusNotifierItemAdaptor.h"

#include "tray/StatusNotifierItemHost.h"

StatusNotifierItemAdaptor::StatusNotifierItemAdaptor(StatusNotifierItemHost *host)
    : QDBusAbstractAdaptor(host)
    , m_host(host)
{
    // Properties are read on demand; the signals tell hosts when to re-read.
    setAutoRelaySignals(false);
}

SniIconPixmapList StatusNotifierItemAdaptor::iconPixmap() const
{
    return m_host->iconPixmaps();
}

SniToolTip StatusNotifierItemAdaptor::toolTip() const
{
    return {QString(), {}, QStringLiteral("Tarvex"), m_host->toolTip()};
}

QString StatusNotifierItemAdaptor::label() const
{
    return m_host->label();
}

QString StatusNotifierItemAdaptor::labelGuide() const
{
    return m_host->labelGuide();
}

void StatusNotifierItemAdaptor::Activate(int x, int y)
{
    m_host->activate(QPoint(x, y));
}

void StatusNotifierItemAdaptor::SecondaryActivate(int x, int y)
{
    m_host->activate(QPoint(x, y));
}

// For panels that ask instead of reading "Menu"; without a menu a right
// click opens and closes the popover as well.
void StatusNotifierItemAdaptor::ContextMenu(int x, int y)
{
    m_host->showMenu(QPoint(x, y));
}

QDBusObjectPath StatusNotifierItemAdaptor::menu() const
{
    return m_host->menuPath();
}

void StatusNotifierItemAdaptor::Scroll(int, const QString &) {}
