#pragma once

#include "market/PriceDecimals.h"
#include "presentation/PriceChartLayout.h"

#include <QWidget>
#include <optional>

// Paints one market's chart (PriceChartLayout) with QPainter: the price axis
// on the left in the chosen currency, the time axis below, the line in the
// colour of the range's move, the alert thresholds as dashed lines, the high
// and the low marked, and under the mouse the nearest point's time and price.
// Without a line it shows a message in the middle instead.
class PriceChartView : public QWidget
{
    Q_OBJECT

public:
    explicit PriceChartView(QWidget *parent = nullptr);

    void setInput(const PriceChartLayout::Input &input, const PriceDecimals &decimals);
    const PriceChartLayout::Input &input() const { return m_input; }
    // Shown while there is no line; null for none.
    void setMessage(const QString &message);
    const QString &message() const { return m_message; }

    // As laid out for the view's size now.
    const PriceChartLayout &chartLayout() const { return m_layout; }
    // The point the mouse is on; nothing when it is off the plot.
    const std::optional<PriceChartLayout::Point> &hovered() const { return m_hovered; }
    // "01-03 14:20  ￥4352": what the view writes for a point.
    QString pointText(const PriceChartLayout::Point &point) const;
    QString priceText(double price) const;

    QSize sizeHint() const override { return {640, 320}; }

    // The view's colours, on the popover's dark ground.
    static QColor groundColor();
    static QColor gridColor();
    static QColor textColor();
    static QColor thresholdColor(bool armed);
    // The line: risen over the range, fallen, or neither.
    static QColor lineColor(const PriceChartLayout &layout);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void relayout();
    void hoverAt(double x);

    PriceChartLayout::Input m_input;
    PriceDecimals m_decimals;
    PriceChartLayout m_layout;
    QString m_message;
    std::optional<PriceChartLayout::Point> m_hovered;
    double m_hoverX = -1;
};
