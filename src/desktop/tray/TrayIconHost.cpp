#include "tray/TrayIconHost.h"

#include "presentation/ColorContrast.h"
#include "presentation/StatusText.h"
#include "presentation/TrendColors.h"
#include "tray/PanelColors.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPalette>
#include <QSystemTrayIcon>
#include <QTimer>

namespace {
// The tray embeds the icon a moment after show(); its panel can be read then.
constexpr int PanelSettleMilliseconds = 1500;
} // namespace

TrayIconHost::TrayIconHost(QObject *parent)
    : StatusItemHost(parent)
    , m_tray(new QSystemTrayIcon(this))
    , m_content(std::make_shared<StatusIconContent>())
    , m_icon(new StatusIconEngine(m_content))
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
    if (icon.cacheKey() == m_picture.cacheKey()) {
        return;
    }
    m_picture = icon;
    if (m_text.isNull()) {
        refreshIcon();
    }
}

void TrayIconHost::setSharedTextGuide(const QString &guide)
{
    if (guide == m_guide && guide.isNull() == m_guide.isNull()) {
        return;
    }
    m_guide = guide;
    if (!m_text.isNull()) {
        refreshIcon();
    }
}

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

QColor TrayIconHost::neutralColor()
{
    if (!m_trayAsked) {
        m_trayAsked = true;
        if (const auto foreground = PanelColors::trayForeground()) {
            m_panelForeground = foreground;
        }
    }
    return m_panelForeground.value_or(PanelColors::paletteForeground());
}

// Trays that do not say their colours still show them around the icon.
void TrayIconHost::learnPanelColor()
{
    neutralColor();
    if (m_panelForeground || m_highlighted) {
        return;
    }
    if (const auto background = PanelColors::backgroundAt(m_tray->geometry())) {
        m_panelForeground = ColorContrast::readableOn(*background);
        refreshIcon();
    }
}

void TrayIconHost::refreshIcon()
{
    StatusIconContent next;
    next.text = m_text;
    // The logical colour stays black; on the panel it is the panel's own text colour.
    next.color = m_color == TrendColors::statusFlat() ? neutralColor() : m_color;
    next.picture = m_picture;
    next.highlighted = m_highlighted;
    next.guide = m_guide;
    // The number must read on the highlight as well as on the panel.
    next.highlight = ColorContrast::withContrast(
        QGuiApplication::palette().color(QPalette::Highlight), next.color, kHighlightContrast);
    if (next.text == m_content->text && next.text.isNull() == m_content->text.isNull() &&
        next.color == m_content->color && next.guide == m_content->guide &&
        next.guide.isNull() == m_content->guide.isNull() &&
        next.picture.cacheKey() == m_content->picture.cacheKey() &&
        next.highlighted == m_content->highlighted && next.highlight == m_content->highlight &&
        m_tray->isVisible()) {
        return;
    }
    next.version = m_content->version + 1;
    *m_content = next;
    // The same icon again: the tray repaints it from the new content.
    m_tray->setIcon(m_icon);
    if (!m_tray->isVisible()) {
        m_tray->show();
        QTimer::singleShot(PanelSettleMilliseconds, this, &TrayIconHost::learnPanelColor);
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

QRect TrayIconHost::placedRect() const
{
    // Until the tray has embedded the icon Qt reports it at 0,0.
    const QRect geometry = m_tray->isVisible() ? m_tray->geometry() : QRect();
    return geometry.isValid() && geometry.topLeft() != QPoint(0, 0) ? geometry : QRect();
}

void TrayIconHost::dockAgain()
{
    if (m_tray->isVisible()) {
        m_tray->hide();
        m_tray->show();
    }
}

bool TrayIconHost::showMessage(const QString &title, const QString &body)
{
    if (!QSystemTrayIcon::supportsMessages() || !m_tray->isVisible()) {
        return false;
    }
    m_tray->showMessage(title, body, QIcon(QStringLiteral(":/tarvex")));
    return true;
}
