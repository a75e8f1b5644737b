#include "platform/TrayIconHost.h"

#include "platform/StatusTextPainter.h"

#include <QCursor>
#include <QSystemTrayIcon>

TrayIconHost::TrayIconHost(QObject *parent)
    : StatusItemHost(parent)
    , m_tray(new QSystemTrayIcon(this))
{
    connect(m_tray, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // A left, right or middle click all mean "the item was clicked";
                // there is no menu to offer instead.
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context ||
                    reason == QSystemTrayIcon::MiddleClick)
                    Q_EMIT clicked();
            });
}

TrayIconHost::~TrayIconHost() = default;

void TrayIconHost::setLength(int) {}

void TrayIconHost::setLabel(const QString &text, const QColor &color, const QFont &)
{
    if (text == m_text && color == m_color && text.isNull() == m_text.isNull())
        return;
    m_text = text;
    m_color = color;
    refreshIcon();
}

void TrayIconHost::setIcon(const QIcon &icon)
{
    if (icon.cacheKey() == m_icon.cacheKey())
        return;
    m_icon = icon;
    if (m_text.isNull())
        refreshIcon();
}

// The tray draws its own feedback for a click; the icon says enough.
void TrayIconHost::setHighlighted(bool) {}

void TrayIconHost::setToolTip(const QString &toolTip)
{
    if (m_tray->toolTip() != toolTip)
        m_tray->setToolTip(toolTip);
}

void TrayIconHost::refreshIcon()
{
    m_tray->setIcon(m_text.isNull() ? m_icon : StatusTextPainter::squareIcon(m_text, m_color));
    if (!m_tray->isVisible())
        m_tray->show();
}

QRect TrayIconHost::anchorRect() const
{
    const QRect geometry = m_tray->geometry();
    if (geometry.isValid() && !geometry.isEmpty())
        return geometry;
    // Some trays do not say where the icon is; the click was at the pointer.
    return QRect(QCursor::pos() - QPoint(11, 11), QSize(22, 22));
}

bool TrayIconHost::showMessage(const QString &title, const QString &body)
{
    if (!QSystemTrayIcon::supportsMessages() || !m_tray->isVisible())
        return false;
    m_tray->showMessage(title, body, QIcon(QStringLiteral(":/tarvex")));
    return true;
}
