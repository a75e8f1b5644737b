#include "tray/TrayIconHost.h"

#include "tray/StatusTextPainter.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QSystemTrayIcon>

TrayIconHost::TrayIconHost(QObject *parent)
    : StatusItemHost(parent)
    , m_tray(new QSystemTrayIcon(this))
{
    connect(m_tray, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // A right click opens the menu where there is one; else, like
                // a left or middle click, it means "the item was clicked".
                const bool menuShown = reason == QSystemTrayIcon::Context && m_tray->contextMenu();
                if ((reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context ||
                     reason == QSystemTrayIcon::MiddleClick) &&
                    !menuShown) {
                    Q_EMIT clicked();
                }
            });
}

TrayIconHost::~TrayIconHost() = default;

void TrayIconHost::setMenu(QMenu *menu)
{
    m_tray->setContextMenu(menu);
}

void TrayIconHost::setLength(int) {}

void TrayIconHost::setLabel(const QString &text, const QColor &color, const QFont &)
{
    if (text == m_text && color == m_color && text.isNull() == m_text.isNull()) {
        return;
    }
    m_text = text;
    m_color = color;
    refreshIcon();
}

void TrayIconHost::setIcon(const QIcon &icon)
{
    if (icon.cacheKey() == m_icon.cacheKey()) {
        return;
    }
    m_icon = icon;
    if (m_text.isNull()) {
        refreshIcon();
    }
}

// Trays draw no highlight of their own, so the icon carries it, as a status
// item's selected background does.
void TrayIconHost::setHighlighted(bool highlighted)
{
    if (highlighted == m_highlighted) {
        return;
    }
    m_highlighted = highlighted;
    refreshIcon();
}

void TrayIconHost::setToolTip(const QString &toolTip)
{
    if (m_tray->toolTip() != toolTip) {
        m_tray->setToolTip(toolTip);
    }
}

void TrayIconHost::refreshIcon()
{
    QIcon icon;
    for (int side : {16, 22, 24, 32, 44, 48, 64}) {
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        if (m_highlighted) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QGuiApplication::palette().color(QPalette::Highlight));
            painter.drawRoundedRect(QRectF(0, 0, side, side), side / 8.0, side / 8.0);
        }
        if (m_text.isNull()) {
            m_icon.paint(&painter, QRect(0, 0, side, side));
        } else {
            painter.drawImage(0, 0, StatusTextPainter::squareImage(m_text, m_color, side));
        }
        painter.end();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    m_tray->setIcon(icon);
    if (!m_tray->isVisible()) {
        m_tray->show();
    }
}

QRect TrayIconHost::anchorRect() const
{
    const QRect geometry = m_tray->geometry();
    if (geometry.isValid() && !geometry.isEmpty()) {
        return geometry;
    }
    // Some trays do not say where the icon is; the click was at the pointer.
    return QRect(QCursor::pos() - QPoint(11, 11), QSize(22, 22));
}

bool TrayIconHost::showMessage(const QString &title, const QString &body)
{
    if (!QSystemTrayIcon::supportsMessages() || !m_tray->isVisible()) {
        return false;
    }
    m_tray->showMessage(title, body, QIcon(QStringLiteral(":/tarvex")));
    return true;
}
