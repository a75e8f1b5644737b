#include "statusbar/StatusItem.h"

#include "statusbar/PopoverWindow.h"
#include "tray/StatusItemHost.h"

#include <QFile>
#include <QTimer>
#include <QWidget>
#include <algorithm>

namespace {
constexpr int PanelCheckMilliseconds = 3000;
constexpr int PanelChecks = 40;
// A click arrives this long after the press that moved the focus, at most.
constexpr qint64 ReopenGuardMilliseconds = 400;

QColor white()
{
    return QColor(Qt::white);
}

bool isWhite(const QColor &color)
{
    return color.isValid() && color.rgba() == white().rgba();
}
} // namespace

StatusItem::StatusItem(QWidget *content, const QIcon &image, const QIcon &alternateImage,
                       const QString &text, const std::optional<QColor> &color,
                       StatusItemPlacement placement, QObject *parent)
    : QObject(parent)
    , m_content(content)
    , m_image(image)
    , m_alternateImage(alternateImage.isNull() ? image : alternateImage)
{
    adoptHost(std::move(placement));
    int width = BaseWidth;
    if (!text.isNull()) {
        m_priceLabel.setHidden(false);
        m_priceLabel.setText(text);
        m_priceLabel.sizeToFit();
        width = m_priceLabel.frame().width();
        if (color) {
            m_priceLabel.setTextColor(*color);
        }
    }
    setLength(width);
    pushLabel();
    display();
}

StatusItem::~StatusItem() = default;

QIcon StatusItem::namedImage(const QString &name)
{
    const QString path = u':' + name;
    QIcon icon;
    icon.addFile(path);
    if (QFile::exists(path + u"@2x")) {
        icon.addFile(path + u"@2x");
    }
    return icon;
}

void StatusItem::adoptHost(StatusItemPlacement placement)
{
    Q_ASSERT(placement.host);
    m_host = std::move(placement.host);
    m_startedWithoutPanel = placement.noPanel;
    connect(m_host.get(), &StatusItemHost::clicked, this, &StatusItem::togglePopover);
    if (placement.panelHost) {
        watchForPanel(std::move(placement.panelHost));
    }
}

// Started before the panel (at login, say): stand in with a window of our own
// and move into the panel once it is there.
void StatusItem::watchForPanel(StatusItemPlacement::PanelHost panelHost)
{
    m_panelHost = std::move(panelHost);
    m_panelWatch = new QTimer(this);
    m_panelWatch->setTimerType(Qt::VeryCoarseTimer);
    m_panelWatch->setInterval(PanelCheckMilliseconds);
    connect(m_panelWatch, &QTimer::timeout, this, &StatusItem::checkForPanel);
    m_panelWatch->start();
}

bool StatusItem::checkForPanel()
{
    if (!m_panelWatch) {
        return false;
    }
    // Whether there was a panel is decided before the host moves on: once in
    // the panel, a further look would make a second item beside the first.
    std::unique_ptr<StatusItemHost> panel = m_panelHost();
    const bool found = panel != nullptr;
    if (found) {
        setHost(std::move(panel));
    }
    if (found || ++m_panelChecks >= PanelChecks) {
        stopWatchingForPanel();
    }
    return found;
}

void StatusItem::stopWatchingForPanel()
{
    m_panelWatch->stop();
    // Perhaps inside its own timeout: let it go from the event loop.
    m_panelWatch->deleteLater();
    m_panelWatch = nullptr;
    m_panelHost = {};
}

void StatusItem::setHost(std::unique_ptr<StatusItemHost> host)
{
    if (!host) {
        return;
    }
    m_host = std::move(host);
    connect(m_host.get(), &StatusItemHost::clicked, this, &StatusItem::togglePopover);
    m_host->setMenu(m_menu);
    m_host->setLength(m_length);
    pushLabel();
    display();
    Q_EMIT hostChanged();
}

void StatusItem::refreshStatusItemText(const QString &text, const std::optional<QColor> &color)
{
    if (!text.isNull()) {
        m_priceLabel.setText(text);
        m_priceLabel.setHidden(false);
        m_priceLabel.sizeToFit();
        setLength(m_stale ? PriceLabel::fittedWidth(text + kStaleMark, m_priceLabel.font())
                          : m_priceLabel.frame().width());
        if (color) {
            m_priceLabel.setTextColor(*color);
        }
        // White wins while the popover is open.
        if (isActive()) {
            m_priceLabel.setTextColor(white());
        }
    } else {
        m_priceLabel.setHidden(true);
        setLength(BaseWidth);
    }
    pushLabel();
    display();
}

void StatusItem::setIconToolTip(const QString &toolTip)
{
    if (toolTip == m_iconToolTip && toolTip.isNull() == m_iconToolTip.isNull()) {
        return;
    }
    m_iconToolTip = toolTip;
    pushLabel();
}

void StatusItem::setActive(bool active)
{
    m_active = active;
    display();
}

void StatusItem::setImage(const QIcon &image)
{
    m_image = image;
    display();
}

void StatusItem::setAlternateImage(const QIcon &alternateImage)
{
    m_alternateImage = alternateImage;
    if (m_alternateImage.isNull() && !m_image.isNull()) {
        m_alternateImage = m_image;
    }
    display();
}

void StatusItem::display()
{
    m_host->setHighlighted(m_active);
    m_host->setIcon(m_active ? m_alternateImage : m_image);
}

void StatusItem::setLength(int length)
{
    m_length = length;
    m_host->setLength(length);
}

void StatusItem::setLabelColor(const QColor &color)
{
    m_priceLabel.setTextColor(color);
    pushLabel();
}

void StatusItem::setLabelRuns(const QList<StatusColorRun> &runs)
{
    m_labelRuns = runs;
}

void StatusItem::setMenu(QMenu *menu)
{
    m_menu = menu;
    m_host->setMenu(menu);
}

void StatusItem::setStale(bool stale, const QString &toolTip)
{
    if (stale == m_stale && toolTip == m_staleToolTip) {
        return;
    }
    m_stale = stale;
    m_staleToolTip = stale ? toolTip : QString();
    if (!m_priceLabel.isHidden()) {
        const QString shown = m_stale ? m_priceLabel.text() + kStaleMark : m_priceLabel.text();
        setLength(PriceLabel::fittedWidth(shown, m_priceLabel.font()));
    }
    pushLabel();
}

void StatusItem::pushLabel()
{
    const bool textMode = !m_priceLabel.isHidden();
    if (textMode && m_stale) {
        // Half way to grey: still readable on dark and light panels, plainly not
        // live. The unchanged black, which the hosts would draw in the panel's
        // own colour, becomes a mid grey that reads on either.
        const QColor color = m_priceLabel.textColor();
        const QColor dimmed =
            color.rgb() == qRgb(0, 0, 0)
                ? QColor(0x8A, 0x8A, 0x8A)
                : QColor::fromRgbF((color.redF() + 0.5f) / 2, (color.greenF() + 0.5f) / 2,
                                   (color.blueF() + 0.5f) / 2);
        m_host->setLabel(m_priceLabel.text() + kStaleMark, isActive() ? color : dimmed,
                         m_priceLabel.font());
        m_host->setToolTip(m_priceLabel.text() + u'\n' + m_staleToolTip);
    } else if (textMode && !m_labelRuns.isEmpty() && !isActive()) {
        m_host->setColoredLabel(m_priceLabel.text(), m_priceLabel.textColor(), m_labelRuns,
                                m_priceLabel.font());
        m_host->setToolTip(m_priceLabel.text());
    } else if (textMode) {
        m_host->setLabel(m_priceLabel.text(), m_priceLabel.textColor(), m_priceLabel.font());
        m_host->setToolTip(m_priceToolTip.isNull() ? m_priceLabel.text() : m_priceToolTip);
    } else {
        m_host->setLabel(QString(), QColor(), m_priceLabel.font());
        m_host->setToolTip(m_iconToolTip.isNull() ? QStringLiteral("Tarvex") : m_iconToolTip);
    }
}

void StatusItem::togglePopover()
{
    // The click on the item that took the focus from the popover, or that a
    // popup closed on, has closed it already: it must not open it again.
    if (m_closedByItself.isValid() && !m_closedByItself.hasExpired(ReopenGuardMilliseconds)) {
        m_closedByItself.invalidate();
        return;
    }
    if (m_popover && m_popover->isShown()) {
        hidePopover();
    } else {
        showPopover();
    }
}

void StatusItem::showPopover()
{
    setLabelColor(white());
    showPopoverAnimated(m_animated);
}

void StatusItem::showPopoverAnimated(bool animated)
{
    setActive(true);
    if (!m_popover) {
        m_popover = std::make_unique<PopoverWindow>(m_content);
        // Closed behind our back (by the window manager, Escape, a lost
        // focus): the item follows.
        connect(m_popover.get(), &PopoverWindow::closedExternally, this, [this] {
            m_closedByItself.start();
            hidePopover();
        });
        connect(m_popover.get(), &PopoverWindow::closedByFocusLoss, this, [this] {
            m_closedByItself.start();
            hidePopover();
        });
    }
    m_closedByItself.invalidate();
    if (!m_popover->isShown()) {
        m_popover->setAnimates(animated);
        m_popover->showRelativeTo(m_host->anchorRect(), m_host->anchorWindow());
    }
}

void StatusItem::hidePopover()
{
    if (isWhite(m_priceLabel.textColor())) {
        setLabelColor(QColor(Qt::black));
    }
    setActive(false);
    if (m_popover && m_popover->isShown()) {
        m_popover->closePopover();
    }
}

bool StatusItem::showMessage(const QString &title, const QString &body)
{
    return m_host->showMessage(title, body);
}
