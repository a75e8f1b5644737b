#include "popover/MarketTableDelegate.h"

#include "popover/PopoverContent.h"
#include "presentation/MarketTableModel.h"

#include <QPainter>

MarketTableDelegate::MarketTableDelegate(const MarketTableModel &model, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_model(model)
{}

QRect MarketTableDelegate::drawnRect(const QRect &cell)
{
    const int spacing = PopoverContent::kRowPitch - PopoverContent::kRowHeight;
    return cell.adjusted(4, spacing / 2, -4, -(spacing - spacing / 2));
}

void MarketTableDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                const QModelIndex &index) const
{
    if (index.row() > 0 && index.column() == m_model.trendColumn()) {
        const QRect rect = drawnRect(option.rect);
        const Sparkline &sparkline = sparklineFor(index.row(), rect);
        if (!sparkline.isEmpty()) {
            painter->save();
            paintSparkline(*painter, sparkline, index.data(Qt::ForegroundRole).value<QColor>());
            painter->restore();
        }
        return;
    }
    QStyleOptionViewItem cell(option);
    cell.rect = drawnRect(option.rect);
    // Never draw hover or focus: the rows are not selectable.
    cell.state &= ~(QStyle::State_MouseOver | QStyle::State_HasFocus | QStyle::State_Selected);
    // Row 0 is the header row: set it apart by weight, not colour.
    if (index.row() == 0) {
        cell.font.setBold(true);
    }
    QStyledItemDelegate::paint(painter, cell, index);
}

QSize MarketTableDelegate::sizeHint(const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const
{
    return {QStyledItemDelegate::sizeHint(option, index).width(), PopoverContent::kRowPitch};
}

const Sparkline &MarketTableDelegate::sparklineFor(int row, const QRectF &rect) const
{
    Laid &laid = m_laid[row];
    const quint64 generation = m_model.trendGeneration() + 1;
    if (laid.generation != generation || laid.rect != rect) {
        laid.generation = generation;
        laid.rect = rect;
        const PriceSeries *series = m_model.trendSeriesForRow(row);
        const PriceHistoryReply &day = m_model.trendSeries();
        laid.sparkline =
            series ? Sparkline::layout(*series, m_model.currency(), rect, day.to, day.resolution)
                   : Sparkline();
    }
    return laid.sparkline;
}

void MarketTableDelegate::paintSparkline(QPainter &painter, const Sparkline &sparkline,
                                         const QColor &color)
{
    painter.setRenderHint(QPainter::Antialiasing, true);
    // A cosmetic pen of one pixel takes the raster engine's line drawer; a
    // wider one is outlined first and filled, several times the cost.
    QPen line(color, 1.0);
    line.setCosmetic(true);
    painter.setPen(line);
    painter.setBrush(Qt::NoBrush);
    for (const QPolygonF &part : sparkline.lines) {
        if (part.size() == 1) {
            // A lone point between gaps.
            painter.drawPoint(part.first());
        } else {
            painter.drawPolyline(part);
        }
    }
    painter.setPen(QPen(Sparkline::ringColor(), 1.0));
    const double radius = Sparkline::kMarkRadius;
    if (sparkline.high) {
        painter.setBrush(Sparkline::highColor());
        painter.drawEllipse(*sparkline.high, radius, radius);
    }
    if (sparkline.low) {
        painter.setBrush(Sparkline::lowColor());
        painter.drawEllipse(*sparkline.low, radius, radius);
    }
}
