/*
 * Exposes a status item on D-Bus: properties for panels to read, slots they call, and signals that
 * tell them to read again. Fixed answers are given inline, while the icon, menu, tooltip and label
 * come from the host at each read, so no copy here can go stale. The host emits the signals after
 * changing its own state.
 */
#pragma once

#include "tray/StatusNotifierTypes.h"

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>

class StatusNotifierItemHost;

// The org.kde.StatusNotifierItem interface of our item, with the Ayatana
// label extension. Reads its state from the host it is attached to.
class StatusNotifierItemAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)
    Q_PROPERTY(QString IconThemePath READ emptyString)
    Q_PROPERTY(QString IconName READ emptyString)
    Q_PROPERTY(SniIconPixmapList IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ emptyString)
    Q_PROPERTY(SniIconPixmapList OverlayIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionIconName READ emptyString)
    Q_PROPERTY(SniIconPixmapList AttentionIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionMovieName READ emptyString)
    Q_PROPERTY(SniToolTip ToolTip READ toolTip)
    Q_PROPERTY(QString XAyatanaLabel READ label)
    Q_PROPERTY(QString XAyatanaLabelGuide READ labelGuide)
    Q_PROPERTY(uint XAyatanaOrderingIndex READ orderingIndex)

public:
    // The host becomes the QObject parent, which is what lets registering it with ExportAdaptors
    // export this interface.
    explicit StatusNotifierItemAdaptor(StatusNotifierItemHost *host);

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const { return QStringLiteral("tarvex"); }
    QString title() const { return QStringLiteral("Tarvex"); }
    QString status() const { return QStringLiteral("Active"); }
    int windowId() const { return 0; }
    // False tells panels that a plain click should call Activate rather than open the menu.
    bool itemIsMenu() const { return false; }
    // Shared by the icon name properties: with no name to look up, the picture travels only as
    // pixels in IconPixmap.
    QString emptyString() const { return {}; }
    SniIconPixmapList noPixmaps() const { return {}; }
    uint orderingIndex() const { return 0; }
    SniIconPixmapList iconPixmap() const;
    QDBusObjectPath menu() const;
    SniToolTip toolTip() const;
    QString label() const;
    QString labelGuide() const;

public Q_SLOTS:
    // Slot and signal names go out on the bus as they are written, capitals included; renaming one
    // breaks the panels that use it.
    void Activate(int x, int y);
    void SecondaryActivate(int x, int y);
    void ContextMenu(int x, int y);
    // Accepted and ignored, so a panel that sends it gets no unknown-method error.
    void Scroll(int delta, const QString &orientation);

Q_SIGNALS:
    // Of these, the host emits NewIcon, NewToolTip and XAyatanaNewLabel; the label signal carries
    // its new values along.
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString &status);
    void XAyatanaNewLabel(const QString &label, const QString &guide);

private:
    // Not owned: the host is the parent and deletes this adaptor.
    StatusNotifierItemHost *m_host;
};
