#include "tray/StatusIconEngine.h"

#include "tray/StatusTextPainter.h"

#include <QPainter>
#include <QPixmap>
#include <algorithm>

StatusIconEngine::StatusIconEngine(std::shared_ptr<const StatusIconContent> content)
    : m_content(std::move(content))
{}

QImage StatusIconEngine::render(const StatusIconContent &content, int side)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect square(0, 0, side, side);
    // Trays draw no highlight of their own, so the icon carries it, as a
    // status item's selected background does.
    if (content.highlighted) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(content.highlight);
        painter.drawRoundedRect(QRectF(square), side / 8.0, side / 8.0);
    }
    if (content.text.isNull()) {
        content.picture.paint(&painter, square);
    } else {
        // Beside other icons of ours: one size for all, and a gap between them.
        StatusTextPainter::paintSquare(painter, square, content.text, content.color,
                                       {content.guide, !content.guide.isNull()});
    }
    return image;
}

const QImage &StatusIconEngine::imageFor(int side)
{
    if (m_image.width() != side || m_imageVersion != m_content->version) {
        m_image = recentOrRendered(side);
        m_imageVersion = m_content->version;
    }
    return m_image;
}

QImage StatusIconEngine::recentOrRendered(int side)
{
    const StatusIconContent &content = *m_content;
    if (content.text.isNull()) {
        return render(content, side);
    }
    const QRgb color = content.color.rgba();
    const QRgb highlight = content.highlight.rgba();
    for (qsizetype i = 0; i < m_recent.size(); ++i) {
        const Recent &recent = m_recent.at(i);
        if (recent.side == side && recent.color == color &&
            recent.highlighted == content.highlighted &&
            (!content.highlighted || recent.highlight == highlight) &&
            recent.text == content.text && recent.guide == content.guide &&
            recent.guide.isNull() == content.guide.isNull()) {
            m_recent.move(i, 0);
            return m_recent.first().image;
        }
    }
    QImage image = render(content, side);
    if (m_recent.size() == kRecentImages) {
        m_recent.removeLast();
    }
    m_recent.prepend(
        {content.text, color, content.highlighted, highlight, content.guide, side, image});
    return image;
}

void StatusIconEngine::paint(QPainter *painter, const QRect &rect, QIcon::Mode, QIcon::State)
{
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const int side = int(std::min(rect.width(), rect.height()) * ratio);
    if (side <= 0) {
        return;
    }
    const QImage &image = imageFor(side);
    const double logical = side / ratio;
    const QRectF target(rect.x() + (rect.width() - logical) / 2.0,
                        rect.y() + (rect.height() - logical) / 2.0, logical, logical);
    painter->drawImage(target, image);
}

QPixmap StatusIconEngine::pixmap(const QSize &size, QIcon::Mode, QIcon::State)
{
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    const int side = std::min(size.width(), size.height());
    if (side > 0) {
        QPainter painter(&pixmap);
        painter.drawImage((size.width() - side) / 2, (size.height() - side) / 2, imageFor(side));
    }
    return pixmap;
}

QSize StatusIconEngine::actualSize(const QSize &size, QIcon::Mode, QIcon::State)
{
    return size;
}

QIconEngine *StatusIconEngine::clone() const
{
    return new StatusIconEngine(m_content);
}

QString StatusIconEngine::key() const
{
    return QStringLiteral("StatusIconEngine");
}
