#include "tray/FloatingStatusWindow.h"

#include "tray/StatusTextPainter.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace {
constexpr int Height = 24;
constexpr int Margin = 4;
// A light panel: the neutral black, the trend colours and the icon all read on it,
// and the white of an open popover sits on the highlight.
constexpr qint64 PanelHex = 0xF2F2F2;
constexpr qint64 EdgeHex = 0xB0B0B0;
} // namespace

FloatingStatusWindow::FloatingStatusWindow(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus)
{
    setObjectName(QStringLiteral("TarvexStatusWindow"));
    setWindowTitle(QStringLiteral("Tarvex"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(m_itemWidth + 2 * Margin, Height);
}

void FloatingStatusWindow::setItemWidth(int width)
{
    if (width <= 0 || width == m_itemWidth) {
        return;
    }
    m_itemWidth = width;
    setFixedSize(m_itemWidth + 2 * Margin, Height);
    placeAtCorner();
}

void FloatingStatusWindow::setLabel(const QString &text, const QColor &color, const QFont &font,
                                    const QList<StatusColorRun> &runs)
{
    const auto sameRuns = [this, &runs] {
        if (runs.size() != m_runs.size()) {
            return false;
        }
        for (qsizetype i = 0; i < runs.size(); ++i) {
            if (runs[i].length != m_runs[i].length || runs[i].color != m_runs[i].color) {
                return false;
            }
        }
        return true;
    };
    // Every refresh sends the label; only a new one is worth a repaint.
    if (text == m_text && text.isNull() == m_text.isNull() && color == m_color && font == m_font &&
        sameRuns()) {
        return;
    }
    m_text = text;
    m_color = color;
    m_font = font;
    m_runs = runs;
    update();
}

void FloatingStatusWindow::setIcon(const QIcon &icon)
{
    if (icon.cacheKey() == m_icon.cacheKey()) {
        return;
    }
    m_icon = icon;
    update();
}

void FloatingStatusWindow::setHighlighted(bool highlighted)
{
    if (highlighted == m_highlighted) {
        return;
    }
    m_highlighted = highlighted;
    update();
}

void FloatingStatusWindow::placeAtCorner()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen) {
        return;
    }
    const QRect area = screen->availableGeometry();
    move(area.right() + 1 - width() - Margin, area.top() + Margin);
}

void FloatingStatusWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(),
                     m_highlighted ? palette().color(QPalette::Highlight) : QColor(QRgb(PanelHex)));
    painter.setPen(QColor(QRgb(EdgeHex)));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    const QRect item(Margin, 0, m_itemWidth, height());
    if (!m_text.isNull() && !m_runs.isEmpty()) {
        // Several markets: each stretch in its own colour, left to right.
        painter.setFont(m_font);
        const QFontMetricsF metrics(m_font);
        qreal x = item.left();
        const qreal baseline = item.center().y() + (metrics.ascent() - metrics.descent()) / 2;
        qsizetype from = 0;
        // The characters the width was measured for (the plain yuan sign).
        const QString drawn = StatusTextPainter::drawnText(m_text, m_font);
        for (const StatusColorRun &run : std::as_const(m_runs)) {
            const QString part = drawn.mid(from, run.length);
            painter.setPen(run.color);
            painter.drawText(QPointF(x, baseline), part);
            x += metrics.horizontalAdvance(part);
            from += run.length;
        }
        if (from < drawn.size()) {
            painter.setPen(m_color);
            painter.drawText(QPointF(x, baseline), drawn.mid(from));
        }
    } else if (!m_text.isNull()) {
        StatusTextPainter::paint(painter, item, m_text, m_color, m_font);
    } else if (!m_icon.isNull()) {
        const int side = std::min(22, height() - 2);
        const QRect square(item.center().x() - side / 2 + 1, (height() - side) / 2, side, side);
        m_icon.paint(&painter, square);
    }
}

void FloatingStatusWindow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton && m_menu) {
        m_menu->popup(event->globalPosition().toPoint());
    } else if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton) {
        Q_EMIT clicked();
    }
    event->accept();
}
