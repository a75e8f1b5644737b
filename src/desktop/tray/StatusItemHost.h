#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>

class QMenu;
class QWidget;

// A stretch of a label in a colour of its own: several markets in one label.
struct StatusColorRun
{
    int length = 0;
    QColor color;
};

// What the desktop offers a status item: somewhere to show an icon or a short
// coloured text, and a click. StatusItem decides what is shown; a host
// only shows it, so the deciding can be tested against a recording fake.
class StatusItemHost : public QObject
{
    Q_OBJECT

public:
    // Length that lets the item size itself, as for a variable-length item.
    static constexpr int VariableLength = -1;

    using QObject::QObject;

    // Height of the bar the item sits in.
    virtual int thickness() const { return 22; }

    virtual void setLength(int length) = 0;
    // A null text selects the icon; otherwise the text is shown in `color`.
    virtual void setLabel(const QString &text, const QColor &color, const QFont &font) = 0;
    virtual void setIcon(const QIcon &icon) = 0;
    // The same label with stretches in colours of their own, which a host
    // that draws the label itself shows; the others show it in `color`.
    virtual void setColoredLabel(const QString &text, const QColor &color,
                                 const QList<StatusColorRun> &runs, const QFont &font)
    {
        Q_UNUSED(runs);
        setLabel(text, color, font);
    }
    // Shown as a square icon beside icons of ours for other markets: each is
    // drawn at the size that fits `guide` (the longest of their texts), with
    // a gap at its edges. Null: alone. Hosts that show a label ignore it.
    virtual void setSharedTextGuide(const QString &guide) { Q_UNUSED(guide); }
    virtual void setHighlighted(bool highlighted) = 0;
    virtual void setToolTip(const QString &toolTip) = 0;

    // Where the item is on screen, in global coordinates, so the popover can
    // open under it. Empty when the desktop does not say.
    virtual QRect anchorRect() const = 0;
    // The window of ours that anchorRect() is, where the item is one (the
    // small status window); null for an item in the desktop's panel.
    virtual QWidget *anchorWindow() const { return nullptr; }

    // Where the desktop placed the item, in global coordinates: empty where
    // it does not say, or not yet.
    virtual QRect placedRect() const { return {}; }
    // Hands the item to the desktop again, which places it as a newcomer.
    virtual void dockAgain() {}

    // Whether a text shows as a label of its own length (a panel label, the
    // floating window), rather than squeezed into a square icon.
    virtual bool showsLabel() const { return true; }

    // The item's menu (settings, quit, the status market), shown by the
    // desktop's own gesture for it: a right click, or the panel's menu. Not
    // owned; null takes it away.
    virtual void setMenu(QMenu *menu) { Q_UNUSED(menu); }

    // A balloon message from the item; false when this host has none.
    virtual bool showMessage(const QString &title, const QString &body)
    {
        Q_UNUSED(title);
        Q_UNUSED(body);
        return false;
    }

Q_SIGNALS:
    void clicked();
};

// Where the status item lives: a host now and, for a program started before
// the desktop's panel (at login, say), a way to ask for a panel host later.
struct StatusItemPlacement
{
    // Returns a host in the panel once there is one, null until then.
    using PanelHost = std::function<std::unique_ptr<StatusItemHost>()>;

    // Implicit: a host alone is a placement that never moves.
    template <typename Host>
    StatusItemPlacement(std::unique_ptr<Host> host, PanelHost panelHost = {})
        : host(std::move(host))
        , panelHost(std::move(panelHost))
    {}

    std::unique_ptr<StatusItemHost> host;
    PanelHost panelHost;
    // The desktop has no panel for the item (neither a status notifier
    // watcher nor a tray): `host` is a window of our own.
    bool noPanel = false;
};
