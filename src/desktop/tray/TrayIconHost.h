#pragma once

#include "tray/StatusIconEngine.h"
#include "tray/StatusItemHost.h"

#include <memory>
#include <optional>

class QSystemTrayIcon;

// The status item in an XEmbed tray, through QSystemTrayIcon. Tray slots are
// square, so in text mode the icon itself carries the price.
class TrayIconHost : public StatusItemHost
{
    Q_OBJECT

public:
    // The least contrast of the number on the highlight of an open popover.
    static constexpr double kHighlightContrast = 4.5;

    explicit TrayIconHost(QObject *parent = nullptr);
    ~TrayIconHost() override;

    void setLength(int length) override;
    void setLabel(const QString &text, const QColor &color, const QFont &font) override;
    void setIcon(const QIcon &icon) override;
    void setSharedTextGuide(const QString &guide) override;
    void setHighlighted(bool highlighted) override;
    void setToolTip(const QString &toolTip) override;
    void setMenu(QMenu *menu) override;
    bool showsLabel() const override { return false; }
    QRect anchorRect() const override;
    QRect placedRect() const override;
    void dockAgain() override;
    bool showMessage(const QString &title, const QString &body) override;

    // What the tray is asked to show now, and the one icon that paints it.
    const StatusIconContent &content() const { return *m_content; }
    const QIcon &icon() const { return m_icon; }

private:
    void refreshIcon();
    // The colour an unchanged price is drawn in on this panel.
    QColor neutralColor();
    void learnPanelColor();

    QSystemTrayIcon *m_tray = nullptr;
    QString m_text;
    QColor m_color;
    QIcon m_picture;
    QString m_guide;
    bool m_highlighted = false;
    std::shared_ptr<StatusIconContent> m_content;
    // One icon for the run; its engine paints whatever m_content holds.
    QIcon m_icon;
    std::optional<QColor> m_panelForeground;
    bool m_trayAsked = false;
};
