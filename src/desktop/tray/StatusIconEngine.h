#pragma once

#include <QColor>
#include <QIcon>
#include <QIconEngine>
#include <QImage>
#include <QString>
#include <memory>

// What the status icon shows: the price in its colour, or the program's
// picture, and the highlight while the popover is open.
struct StatusIconContent
{
    QString text; // null: the picture
    QColor color;
    QIcon picture;
    bool highlighted = false;
    QColor highlight;
    // Among icons of ours side by side: the text whose size all take (null:
    // alone, the icon's own text decides).
    QString guide;
    // Raised at every change, so a painted image knows when it is stale.
    quint64 version = 0;
};

// Paints the status icon when the tray asks, at the size it asks for, from a
// content the host changes in place. The host gives Qt one icon for the whole
// run: no pixmap per refresh for Qt to cache, nothing painted at sizes no one
// shows. The last image is kept, so repaints of an unchanged icon are copies.
class StatusIconEngine : public QIconEngine
{
public:
    explicit StatusIconEngine(std::shared_ptr<const StatusIconContent> content);

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QIconEngine *clone() const override;
    QString key() const override;

    // The icon at `side` device pixels, as paint() draws it.
    static QImage render(const StatusIconContent &content, int side);

    // Text images kept for when a price comes back: it moves around a few
    // values, and painting outlines is the dearest part of a refresh.
    static constexpr int kRecentImages = 8;

private:
    struct Recent
    {
        QString text;
        QRgb color = 0;
        bool highlighted = false;
        QRgb highlight = 0;
        QString guide;
        int side = 0;
        QImage image;
    };

    const QImage &imageFor(int side);
    QImage recentOrRendered(int side);

    std::shared_ptr<const StatusIconContent> m_content;
    QImage m_image;
    quint64 m_imageVersion = 0;
    QList<Recent> m_recent; // most recent first
};
