#pragma once

#include "tray/StatusItemHost.h"

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QWidget>

// A small always-on-top window that stands in for a status item where the
// desktop has no tray: it shows the icon or the coloured status text.
class FloatingStatusWindow : public QWidget
{
    Q_OBJECT

public:
    explicit FloatingStatusWindow(QWidget *parent = nullptr);

    void setItemWidth(int width);
    // `runs` colour stretches of the text on their own (several markets).
    void setLabel(const QString &text, const QColor &color, const QFont &font,
                  const QList<StatusColorRun> &runs = {});
    void setIcon(const QIcon &icon);
    void setHighlighted(bool highlighted);
    // Keeps the window in the top-right corner of the primary screen.
    void placeAtCorner();

    // Shown on a right click instead of a click; not owned.
    void setMenu(QMenu *menu) { m_menu = menu; }

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QPointer<QMenu> m_menu;
    QString m_text;
    QColor m_color;
    QList<StatusColorRun> m_runs;
    QFont m_font;
    QIcon m_icon;
    int m_itemWidth = 22;
    bool m_highlighted = false;
};
