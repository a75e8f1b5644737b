#pragma once

#include "tray/StatusItemHost.h"

class QSystemTrayIcon;

// The status item in an XEmbed tray, through QSystemTrayIcon. Tray slots are
// square, so in text mode the icon itself carries the price.
class TrayIconHost : public StatusItemHost
{
    Q_OBJECT

public:
    explicit TrayIconHost(QObject *parent = nullptr);
    ~TrayIconHost() override;

    void setLength(int length) override;
    void setLabel(const QString &text, const QColor &color, const QFont &font) override;
    void setIcon(const QIcon &icon) override;
    void setHighlighted(bool highlighted) override;
    void setToolTip(const QString &toolTip) override;
    void setMenu(QMenu *menu) override;
    bool showsLabel() const override { return false; }
    QRect anchorRect() const override;
    bool showMessage(const QString &title, const QString &body) override;

private:
    void refreshIcon();

    QSystemTrayIcon *m_tray = nullptr;
    QString m_text;
    QColor m_color;
    QIcon m_icon;
    bool m_highlighted = false;
};
