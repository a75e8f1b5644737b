#pragma once

#include <QColor>

// The colours of a price's trend (priceTrend(): 1 rose, -1 fell, 0 neither),
// one set per surface: the popover's table on its dark ground, the status
// item on the panel (where black means "the panel's own text colour").
namespace TrendColors {

QColor tableRise();
QColor statusRise();
// The same red on both.
QColor fall();
QColor tableFlat();
QColor statusFlat();

QColor table(int trend);
QColor status(int trend);

// A table cell without a number, and its market's name where the server
// sends no data for it.
QColor tableAbsent();
// A table colour dimmed toward the popover's ground, for prices that cannot
// be trusted.
QColor tableDimmed(const QColor &color);

} // namespace TrendColors
