#include "tray/StatusNotifierItemHost.h"

#include "presentation/StatusText.h"
#include "presentation/TrendColors.h"
#include "tray/DBusMenuExporter.h"
#include "tray/PanelColors.h"
#include "tray/StatusNotifierItemAdaptor.h"
#include "tray/StatusTextPainter.h"
#include "tray/TrendMark.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QLoggingCategory>
#include <QMenu>
#include <QRegularExpression>

namespace {
Q_LOGGING_CATEGORY(lcSni, "tarvex.statusnotifier")

const QString WatcherPath = QStringLiteral("/StatusNotifierWatcher");

int nextItemNumber()
{
    // Gives two items of one process different bus names: process 4321 gets the endings 4321-1 and
    // 4321-2.
    static int number = 0;
    return ++number;
}

// The widest text of this shape, so the panel can reserve room for it.
QString guideFor(const QString &text)
{
    // Only digits change, so length and punctuation stay: "1,234.5" becomes "0,000.0".
    QString guide = text;
    static const QRegularExpression digit(QStringLiteral("[0-9]"));
    guide.replace(digit, QStringLiteral("0"));
    return guide;
}
} // namespace

StatusNotifierItemHost::StatusNotifierItemHost(const QDBusConnection &connection,
                                               bool iconCarriesText, QObject *parent)
    : StatusItemHost(parent)
    , m_connection(connection)
    , m_iconCarriesText(iconCarriesText)
    , m_serviceName(QStringLiteral("org.kde.StatusNotifierItem-%1-%2")
                        .arg(QCoreApplication::applicationPid())
                        .arg(nextItemNumber()))
{
    // The icon and tooltip types must be known to Qt D-Bus before the adaptor that exposes them is
    // exported.
    StatusNotifierTypes::registerTypes();
    m_adaptor = new StatusNotifierItemAdaptor(this);
    m_toolTip = QStringLiteral("Tarvex");
}

StatusNotifierItemHost::~StatusNotifierItemHost()
{
    // Without a successful publish() there is nothing on the bus to take back.
    if (m_published) {
        m_connection.unregisterObject(ItemPath);
        m_connection.unregisterService(m_serviceName);
    }
}

bool StatusNotifierItemHost::watcherAvailable(const QDBusConnection &connection)
{
    if (!connection.isConnected() || !connection.interface()) {
        return false;
    }
    // Waits for the bus to answer; a failed call reads as false, the same as no watcher.
    return connection.interface()->isServiceRegistered(WatcherService).value();
}

bool StatusNotifierItemHost::desktopShowsLabels()
{
    // The variable may list several names, such as "ubuntu:GNOME", hence lower case and a search
    // within it.
    const QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP").toLower();
    for (const QString &name : {QStringLiteral("gnome"), QStringLiteral("unity"),
                                QStringLiteral("ubuntu"), QStringLiteral("budgie")}) {
        if (desktop.contains(name)) {
            return true;
        }
    }
    return false;
}

bool StatusNotifierItemHost::publish()
{
    if (m_published) {
        return true;
    }
    if (!m_connection.isConnected()) {
        return false;
    }
    if (!m_connection.registerService(m_serviceName)) {
        qCWarning(lcSni) << "cannot take the bus name" << m_serviceName;
        return false;
    }
    if (!m_connection.registerObject(ItemPath, this, QDBusConnection::ExportAdaptors)) {
        qCWarning(lcSni) << "cannot export the status item";
        m_connection.unregisterService(m_serviceName);
        return false;
    }
    m_published = true;

    // A panel that restarts brings a new watcher, which knows nothing of us:
    // after a gap, or straight from the old one where it took the name over.
    m_watcher = new QDBusServiceWatcher(WatcherService, m_connection,
                                        QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &newOwner) {
                if (!newOwner.isEmpty()) {
                    registerWithWatcher();
                }
            });
    registerWithWatcher();
    return true;
}

void StatusNotifierItemHost::registerWithWatcher()
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        WatcherService, WatcherPath, WatcherService, QStringLiteral("RegisterStatusNotifierItem"));
    call << m_serviceName;
    // Asynchronous: the watcher may be slow, and the event loop must go on.
    auto *pending = new QDBusPendingCallWatcher(m_connection.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        const QDBusPendingReply<> reply = *w;
        w->deleteLater();
        if (reply.isError()) {
            qCWarning(lcSni) << "the status notifier watcher refused the item:"
                             << reply.error().message();
            return;
        }
        announceAll();
        Q_EMIT registered();
    });
}

// A host that has just learnt of the item may have read it before it was
// ready, or keep what an earlier item of the same name showed: every part is
// announced, so it reads the icon and the label now, not at the next change.
void StatusNotifierItemHost::announceAll()
{
    Q_EMIT m_adaptor->NewTitle();
    Q_EMIT m_adaptor->NewIcon();
    Q_EMIT m_adaptor->NewToolTip();
    Q_EMIT m_adaptor->NewStatus(m_adaptor->status());
    Q_EMIT m_adaptor->XAyatanaNewLabel(m_label, m_labelGuide);
}

void StatusNotifierItemHost::setLength(int) {}

void StatusNotifierItemHost::setLabel(const QString &text, const QColor &color, const QFont &)
{
    const bool changed = text != m_text || text.isNull() != m_text.isNull() || color != m_color;
    m_text = text;
    m_color = color;
    // The white of an open popover keeps the trend the price had.
    m_trend = text.isNull() ? 0 : TrendMark::trendOf(color).value_or(m_trend);
    if (!changed) {
        return;
    }

    const QString label = text.isNull() ? QString() : text;
    if (label != m_label) {
        m_label = label;
        m_labelGuide = guideFor(label);
        Q_EMIT m_adaptor->XAyatanaNewLabel(m_label, m_labelGuide);
    }
    refreshIcon();
}

void StatusNotifierItemHost::setIcon(const QIcon &icon)
{
    // Copies of one icon share a key; an equal picture loaded into another QIcon has a different
    // one and passes.
    if (icon.cacheKey() == m_icon.cacheKey()) {
        return;
    }
    m_icon = icon;
    refreshIcon();
}

// Panels draw their own highlight for the item they opened.
void StatusNotifierItemHost::setHighlighted(bool) {}

void StatusNotifierItemHost::setToolTip(const QString &toolTip)
{
    if (toolTip == m_toolTip) {
        return;
    }
    m_toolTip = toolTip;
    Q_EMIT m_adaptor->NewToolTip();
}

void StatusNotifierItemHost::refreshIcon()
{
    SniIconPixmapList pixmaps;
    if (!m_text.isNull() && m_iconCarriesText) {
        // Panels scale the nearest size: one for ordinary panels, one for HiDPI ones.
        const QColor color =
            m_color == TrendColors::statusFlat() ? PanelColors::paletteForeground() : m_color;
        for (int side : {thickness(), 2 * thickness()}) {
            pixmaps.append(
                SniIconPixmap::fromImage(StatusTextPainter::squareImage(m_text, color, side)));
        }
    } else if (!m_text.isNull() && m_trend != 0) {
        // The panel draws the label in its own colour: the icon tells the trend.
        const int trend = m_trend;
        pixmaps = StatusNotifierTypes::pixmapsFromIcon(
            m_icon, [trend](QImage &image) { TrendMark::paint(image, trend); });
    } else {
        pixmaps = StatusNotifierTypes::pixmapsFromIcon(m_icon);
    }
    if (pixmaps == m_pixmaps) {
        return;
    }
    m_pixmaps = pixmaps;
    Q_EMIT m_adaptor->NewIcon();
}

QRect StatusNotifierItemHost::anchorRect() const
{
    // No click yet, so no place is known.
    if (m_clickPoint.isNull()) {
        return {};
    }
    // Hosts give the click point, not the icon: stand a slot-sized box on it.
    return QRect(m_clickPoint - QPoint(11, 11), QSize(22, 22));
}

void StatusNotifierItemHost::activate(const QPoint &point)
{
    // Some hosts send 0,0 when they do not know; the pointer is then the best guess.
    m_clickPoint = point.isNull() ? QCursor::pos() : point;
    Q_EMIT clicked();
}

void StatusNotifierItemHost::setMenu(QMenu *menu)
{
    m_menu = menu;
    // The old exporter goes before a new one is made, so there are never two at once.
    m_menuExporter.reset();
    if (menu) {
        m_menuExporter = std::make_unique<DBusMenuExporter>(m_connection, menu);
        // On failure only the exported menu is dropped; m_menu stays set, and showMenu() can still
        // pop it up.
        if (!m_menuExporter->publish()) {
            m_menuExporter.reset();
        }
    }
}

QDBusObjectPath StatusNotifierItemHost::menuPath() const
{
    // An object path on D-Bus may not be empty, so "/" stands for no menu.
    return QDBusObjectPath(m_menuExporter ? DBusMenuExporter::ObjectPath : QStringLiteral("/"));
}

void StatusNotifierItemHost::showMenu(const QPoint &point)
{
    if (m_menu) {
        m_menu->popup(point);
    } else {
        activate(point);
    }
}
