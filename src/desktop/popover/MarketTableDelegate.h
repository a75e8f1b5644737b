#pragma once

#include "presentation/Sparkline.h"

#include <QHash>
#include <QStyledItemDelegate>

class MarketTableModel;
class QPainter;

// Draws the popover's cells: rows at a pitch of 22, each cell 20 high with
// the rest as spacing, the header row in bold; and in the 走势 column each
// market's last day as a sparkline (laid out once per series and cell size,
// stroked at every paint).
class MarketTableDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    // Reads the series from `model`, which must outlive it.
    explicit MarketTableDelegate(const MarketTableModel &model, QObject *parent = nullptr);

    // The part of a cell that is drawn in: the row's pitch less the spacing,
    // and 4 pixels each side.
    static QRect drawnRect(const QRect &cell);

    // Strokes a laid-out sparkline in `color`, the marks on top.
    static void paintSparkline(QPainter &painter, const Sparkline &sparkline, const QColor &color);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    const Sparkline &sparklineFor(int row, const QRectF &rect) const;

    struct Laid
    {
        quint64 generation = 0;
        QRectF rect;
        Sparkline sparkline;
    };
    const MarketTableModel &m_model;
    mutable QHash<int, Laid> m_laid;
};
