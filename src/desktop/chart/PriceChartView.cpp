#include "chart/PriceChartView.h"

#include "presentation/Sparkline.h"
#include "presentation/TrendColors.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int kMargin = 10;
constexpr int kTimeAxisHeight = 22;
constexpr int kLabelGap = 6;
// Room on the right for the thresholds' labels.
constexpr int kThresholdLabels = 64;
constexpr double kMarkRadius = 3.5;

} // namespace

PriceChartView::PriceChartView(QWidget *parent)
    : QWidget(parent)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(320, 180);
}

QColor PriceChartView::groundColor()
{
    return QColor(QRgb(0x444444));
}

QColor PriceChartView::gridColor()
{
    return QColor(QRgb(0x555555));
}

QColor PriceChartView::textColor()
{
    return QColor(QRgb(0xECF0F1));
}

QColor PriceChartView::thresholdColor(bool armed)
{
    return armed ? QColor(QRgb(0xF1C40F)) : QColor(QRgb(0x8A8A8A));
}

QColor PriceChartView::lineColor(const PriceChartLayout &layout)
{
    if (layout.isEmpty() || !layout.last()) {
        return TrendColors::tableFlat();
    }
    const double firstY = layout.lines().first().first().y();
    const double lastY = layout.last()->at.y();
    // Screen y grows downwards.
    return TrendColors::table(lastY < firstY ? 1 : lastY > firstY ? -1 : 0);
}

void PriceChartView::setInput(const PriceChartLayout::Input &input, const PriceDecimals &decimals)
{
    m_input = input;
    m_decimals = decimals;
    relayout();
}

void PriceChartView::setMessage(const QString &message)
{
    m_message = message;
    update();
}

QString PriceChartView::priceText(double price) const
{
    return currencySign(m_input.currency) + m_decimals.format(TickerValue(price));
}

QString PriceChartView::pointText(const PriceChartLayout::Point &point) const
{
    return m_layout.timeText(point.time) + QStringLiteral("  ") + priceText(point.price);
}

void PriceChartView::relayout()
{
    // The price labels decide how much room the axis takes on the left.
    const PriceChartLayout::Axis axis = PriceChartLayout::axisFor(m_input);
    int labelWidth = 0;
    for (const double value : axis.values) {
        labelWidth = qMax(labelWidth, fontMetrics().horizontalAdvance(
                                          PriceChartLayout::priceText(value, axis.decimals)));
    }
    const int line = fontMetrics().height();
    // A line and a half above the plot: the currency's sign and the hovered point.
    const QRectF plot(kMargin + labelWidth + kLabelGap, kMargin + line * 3 / 2,
                      width() - 2 * kMargin - labelWidth - kLabelGap - kThresholdLabels,
                      height() - 2 * kMargin - kTimeAxisHeight - line * 3 / 2);
    m_layout = PriceChartLayout(m_input, plot);
    m_hovered.reset();
    if (m_hoverX >= 0) {
        hoverAt(m_hoverX);
    }
    update();
}

void PriceChartView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void PriceChartView::hoverAt(double x)
{
    m_hoverX = x;
    const std::optional<PriceChartLayout::Point> point = m_layout.pointNear(x);
    if (point.has_value() != m_hovered.has_value() ||
        (point && m_hovered && point->index != m_hovered->index)) {
        m_hovered = point;
        update();
    }
}

void PriceChartView::mouseMoveEvent(QMouseEvent *event)
{
    hoverAt(event->position().x());
    QWidget::mouseMoveEvent(event);
}

void PriceChartView::leaveEvent(QEvent *event)
{
    m_hoverX = -1;
    if (m_hovered) {
        m_hovered.reset();
        update();
    }
    QWidget::leaveEvent(event);
}

void PriceChartView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), groundColor());
    if (m_layout.isEmpty()) {
        painter.setPen(textColor());
        painter.drawText(rect(), Qt::AlignCenter, m_message);
        return;
    }
    const QRectF plot = m_layout.plot();
    const QFontMetrics metrics = fontMetrics();
    const double line = metrics.height();

    // The grid, the prices on the left (the currency's sign above them) and
    // the times below.
    painter.setPen(gridColor());
    for (const PriceChartLayout::Tick &tick : m_layout.priceTicks()) {
        painter.drawLine(QPointF(plot.left(), tick.at), QPointF(plot.right(), tick.at));
    }
    for (const PriceChartLayout::Tick &tick : m_layout.timeTicks()) {
        painter.drawLine(QPointF(tick.at, plot.top()), QPointF(tick.at, plot.bottom()));
    }
    painter.setPen(textColor());
    const double labels = plot.left() - kLabelGap;
    painter.drawText(QRectF(0, kMargin / 2.0, labels, line), Qt::AlignRight | Qt::AlignVCenter,
                     currencySign(m_input.currency));
    for (const PriceChartLayout::Tick &tick : m_layout.priceTicks()) {
        painter.drawText(QRectF(0, tick.at - line / 2, labels, line),
                         Qt::AlignRight | Qt::AlignVCenter, tick.text);
    }
    for (const PriceChartLayout::Tick &tick : m_layout.timeTicks()) {
        const double width = metrics.horizontalAdvance(tick.text);
        painter.drawText(QRectF(tick.at - width / 2, plot.bottom() + 4, width, line),
                         Qt::AlignCenter, tick.text);
    }

    // The thresholds, under the line; one beyond the axis sits on its edge.
    for (const PriceChartLayout::ThresholdLine &threshold : m_layout.thresholdLines()) {
        painter.setPen(QPen(thresholdColor(threshold.threshold.armed), 1.0,
                            threshold.pinned == 0 ? Qt::DashLine : Qt::DotLine));
        painter.drawLine(QPointF(plot.left(), threshold.y), QPointF(plot.right(), threshold.y));
        const QString arrow = threshold.pinned > 0   ? QStringLiteral("↑")
                              : threshold.pinned < 0 ? QStringLiteral("↓")
                                                     : QString();
        painter.drawText(QRectF(plot.right() + 3, threshold.y - line / 2, kThresholdLabels, line),
                         Qt::AlignLeft | Qt::AlignVCenter, arrow + threshold.threshold.label);
    }

    painter.save();
    painter.setClipRect(plot.adjusted(-kMarkRadius, -kMarkRadius, kMarkRadius, kMarkRadius));
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPen pen(lineColor(m_layout), 1.5);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    for (const QPolygonF &part : m_layout.lines()) {
        if (part.size() == 1) {
            painter.drawPoint(part.first());
        } else {
            painter.drawPolyline(part);
        }
    }
    if (m_layout.high() && m_layout.low() && m_layout.high()->price > m_layout.low()->price) {
        painter.setPen(QPen(groundColor(), 1.0));
        painter.setBrush(Sparkline::highColor());
        painter.drawEllipse(m_layout.high()->at, kMarkRadius, kMarkRadius);
        painter.setBrush(Sparkline::lowColor());
        painter.drawEllipse(m_layout.low()->at, kMarkRadius, kMarkRadius);
    }
    painter.restore();

    // The point under the mouse: a guide, a dot, and its time and price.
    if (m_hovered) {
        const QPointF at = m_hovered->at;
        painter.setPen(QPen(textColor(), 1.0, Qt::DotLine));
        painter.drawLine(QPointF(at.x(), plot.top()), QPointF(at.x(), plot.bottom()));
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(groundColor(), 1.0));
        painter.setBrush(textColor());
        painter.drawEllipse(at, kMarkRadius, kMarkRadius);
        const QString text = pointText(*m_hovered);
        const double boxWidth = metrics.horizontalAdvance(text) + 12;
        const double left = qBound(plot.left(), at.x() - boxWidth / 2, plot.right() - boxWidth);
        const QRectF box(left, kMargin / 2.0, boxWidth, line + 2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(QRgb(0x2C2C2C)));
        painter.drawRoundedRect(box, 3, 3);
        painter.setPen(textColor());
        painter.drawText(box, Qt::AlignCenter, text);
    }
}
