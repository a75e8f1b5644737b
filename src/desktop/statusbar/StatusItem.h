#pragma once

#include "statusbar/PriceLabel.h"
#include "tray/StatusItemHost.h"

#include <QColor>
#include <QElapsedTimer>
#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

class PopoverWindow;
class QTimer;
class QWidget;

// The program's presence in the tray: an icon, or the status text in its
// colour, and a click that opens or closes the popover. It decides what the
// item shows; a StatusItemHost shows it on this desktop.
class StatusItem : public QObject
{
    Q_OBJECT

public:
    static constexpr int BaseWidth = 22;

    // `content` is what the popover shows. `text` null: icon mode.
    // `placement` says which host shows the item (chosen by the start-up).
    StatusItem(QWidget *content, const QIcon &image, const QIcon &alternateImage,
               const QString &text, const std::optional<QColor> &color,
               StatusItemPlacement placement, QObject *parent = nullptr);
    ~StatusItem() override;

    // A bundled status image ("statusItem", "statusItem_selected") with its 1x
    // and 2x pixels. QIcon(":/name") alone takes the 2x file only on HiDPI
    // screens, yet panels ask for 44 px icons on ordinary ones too.
    static QIcon namedImage(const QString &name);

    void refreshStatusItemText(const QString &text, const std::optional<QColor> &color);
    void refreshStatusItemText(const QString &text) { refreshStatusItemText(text, std::nullopt); }
    // The tool tip while a price shows, from the next refresh of the text
    // on; null: the text itself.
    void setPriceToolTip(const QString &toolTip) { m_priceToolTip = toolTip; }
    // The tool tip while the icon shows, at once; null: the program's name.
    void setIconToolTip(const QString &toolTip);

    // Old prices: the label is dimmed and marked, and `toolTip` says since
    // when. Cleared by the next successful refresh.
    void setStale(bool stale, const QString &toolTip = {});
    bool isStale() const { return m_stale; }
    // The mark after a stale price.
    static constexpr QChar kStaleMark = u'?';

    // Stretches of the label in colours of their own (several markets in one
    // label), for hosts that draw the label themselves; empty: one colour.
    // Not while the popover is open (white wins) or the prices are stale.
    // Shown from the next refreshStatusItemText, which brings their text.
    void setLabelRuns(const QList<StatusColorRun> &runs);

    // The item's menu, handed to every host the item lives in; not owned.
    void setMenu(QMenu *menu);

    bool isActive() const { return m_active; }
    void setActive(bool active);

    bool animated() const { return m_animated; }
    void setAnimated(bool animated) { m_animated = animated; }

    const QIcon &image() const { return m_image; }
    void setImage(const QIcon &image);
    const QIcon &alternateImage() const { return m_alternateImage; }
    void setAlternateImage(const QIcon &alternateImage);

    const PriceLabel *priceLabel() const { return &m_priceLabel; }

    // The status item's length as last set.
    int length() const { return m_length; }

    QWidget *content() const { return m_content; }
    // Null until the popover is first shown.
    PopoverWindow *popover() const { return m_popover.get(); }
    StatusItemHost *host() const { return m_host.get(); }
    // Moves the item to another host, which then shows the current state.
    void setHost(std::unique_ptr<StatusItemHost> host);

    // A balloon message from the status item, where the desktop has one.
    bool showMessage(const QString &title, const QString &body);

    // Whether the item started in a window of its own because the desktop
    // had no panel for it (no status notifier watcher, no tray).
    bool startedWithoutPanel() const { return m_startedWithoutPanel; }
    // Whether the item still looks for a panel to move into.
    bool isWatchingForPanel() const { return m_panelWatch != nullptr; }
    // One look for the panel, as the watch takes every few seconds: moves
    // the item into it when there is one, and ends the watch then or after
    // its last look. True when the item moved.
    bool checkForPanel();

Q_SIGNALS:
    // The item moved to another host (into the panel), which may show
    // labels where the last one did not, or the other way round.
    void hostChanged();

public Q_SLOTS:
    // A click on the status item.
    void togglePopover();
    void showPopover();
    void showPopoverAnimated(bool animated);
    void hidePopover();

private:
    void adoptHost(StatusItemPlacement placement);
    void watchForPanel(StatusItemPlacement::PanelHost panelHost);
    void stopWatchingForPanel();
    // Draws the highlight and the icon for the current state.
    void display();
    void setLength(int length);
    void setLabelColor(const QColor &color);
    void pushLabel();

    QPointer<QWidget> m_content;
    bool m_active = false;
    QPointer<QMenu> m_menu;
    bool m_stale = false;
    QList<StatusColorRun> m_labelRuns;
    QString m_staleToolTip;
    std::unique_ptr<PopoverWindow> m_popover;
    // Since the popover closed by itself (a lost focus, a popup's outside click).
    QElapsedTimer m_closedByItself;
    bool m_animated = true;
    QIcon m_image;
    QIcon m_alternateImage;
    PriceLabel m_priceLabel;
    QString m_priceToolTip;
    QString m_iconToolTip;
    std::unique_ptr<StatusItemHost> m_host;
    QTimer *m_panelWatch = nullptr;
    StatusItemPlacement::PanelHost m_panelHost;
    int m_panelChecks = 0;
    bool m_startedWithoutPanel = false;
    int m_length = BaseWidth;
};
