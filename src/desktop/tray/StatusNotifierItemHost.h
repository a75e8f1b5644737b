#pragma once

#include "tray/StatusItemHost.h"
#include "tray/StatusNotifierTypes.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QPoint>
#include <QPointer>
#include <memory>

class QDBusServiceWatcher;
class DBusMenuExporter;
class QMenu;
class StatusNotifierItemAdaptor;

// Our own StatusNotifierItem on the session bus, registered with the panel's
// org.kde.StatusNotifierWatcher. Qt's tray icon speaks this protocol too, but
// it cannot carry a text label and does not say where the icon is.
class StatusNotifierItemHost : public StatusItemHost
{
    Q_OBJECT

public:
    static inline const QString WatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
    static inline const QString ItemPath = QStringLiteral("/StatusNotifierItem");

    // `iconCarriesText`: where panels show no labels, the icon shows the price.
    StatusNotifierItemHost(const QDBusConnection &connection, bool iconCarriesText,
                           QObject *parent = nullptr);
    ~StatusNotifierItemHost() override;

    static bool watcherAvailable(const QDBusConnection &connection);
    // Whether this desktop's panel is known to show item labels.
    static bool desktopShowsLabels();

    // Puts the item on the bus; false when the bus refuses it.
    bool publish();
    QString serviceName() const { return m_serviceName; }

    void setLength(int length) override;
    void setLabel(const QString &text, const QColor &color, const QFont &font) override;
    void setIcon(const QIcon &icon) override;
    void setHighlighted(bool highlighted) override;
    void setToolTip(const QString &toolTip) override;
    void setMenu(QMenu *menu) override;
    bool showsLabel() const override { return !m_iconCarriesText; }
    QRect anchorRect() const override;

    // What the adaptor reports.
    const SniIconPixmapList &iconPixmaps() const { return m_pixmaps; }
    const QString &toolTip() const { return m_toolTip; }
    const QString &label() const { return m_label; }
    const QString &labelGuide() const { return m_labelGuide; }
    void activate(const QPoint &point);
    // The panel asked for the menu at `point` (it does not read "Menu").
    void showMenu(const QPoint &point);
    // "/MenuBar" while a menu is exported, else "/".
    QDBusObjectPath menuPath() const;

Q_SIGNALS:
    // The watcher accepted (or re-accepted) the item.
    void registered();

private:
    void registerWithWatcher();
    void announceAll();
    void refreshIcon();

    QDBusConnection m_connection;
    bool m_iconCarriesText;
    QString m_serviceName;
    StatusNotifierItemAdaptor *m_adaptor = nullptr;
    QPointer<QMenu> m_menu;
    std::unique_ptr<DBusMenuExporter> m_menuExporter;
    QDBusServiceWatcher *m_watcher = nullptr;
    bool m_published = false;

    QString m_text;
    QColor m_color;
    // The trend the icon marks beside a label the panel draws in its own colour.
    int m_trend = 0;
    QIcon m_icon;
    SniIconPixmapList m_pixmaps;
    QString m_toolTip;
    QString m_label;
    QString m_labelGuide;
    QPoint m_clickPoint;
};
