#pragma once

#include "tray/StatusItemHost.h"

#include <QStringList>

// Records what StatusItem asks of the desktop, and clicks on request.
class FakeStatusItemHost : public StatusItemHost
{
    Q_OBJECT

public:
    explicit FakeStatusItemHost(QObject *parent = nullptr);

    int thickness() const override { return 22; }
    void setLength(int length) override;
    void setLabel(const QString &text, const QColor &color, const QFont &font) override;
    void setIcon(const QIcon &icon) override;
    void setColoredLabel(const QString &text, const QColor &color,
                         const QList<StatusColorRun> &runs, const QFont &font) override
    {
        setLabel(text, color, font);
        this->runs = runs;
    }
    void setHighlighted(bool highlighted) override;
    void setToolTip(const QString &toolTip) override;
    QRect anchorRect() const override { return anchor; }
    bool showsLabel() const override { return labels; }
    bool showMessage(const QString &title, const QString &body) override;

    void click() { Q_EMIT clicked(); }

    // The latest of each call, and every call in order.
    int length = -2;
    QString text;
    QColor color;
    QFont font;
    QIcon icon;
    bool highlighted = false;
    QString toolTip;
    QStringList calls;
    QStringList messages;
    bool supportsMessages = false;
    bool labels = true;
    QList<StatusColorRun> runs;
    QRect anchor{600, 0, 40, 22};
};
