#pragma once

#include "tray/StatusItemHost.h"

#include <memory>

class FloatingStatusWindow;

// The status item where there is no tray at all: a small window of its own.
class FloatingStatusWindowHost : public StatusItemHost
{
    Q_OBJECT

public:
    explicit FloatingStatusWindowHost(QObject *parent = nullptr);
    ~FloatingStatusWindowHost() override;

    void setLength(int length) override;
    void setLabel(const QString &text, const QColor &color, const QFont &font) override;
    void setIcon(const QIcon &icon) override;
    void setHighlighted(bool highlighted) override;
    void setToolTip(const QString &toolTip) override;
    void setMenu(QMenu *menu) override;
    void setColoredLabel(const QString &text, const QColor &color,
                         const QList<StatusColorRun> &runs, const QFont &font) override;
    QRect anchorRect() const override;
    QWidget *anchorWindow() const override;

    FloatingStatusWindow *window() const { return m_window.get(); }

private:
    std::unique_ptr<FloatingStatusWindow> m_window;
};
