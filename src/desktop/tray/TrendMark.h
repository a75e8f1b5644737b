#pragma once

#include <QColor>
#include <QImage>
#include <optional>

// A small rise or fall mark in a corner of the status icon, in the trend's
// colour, for panels that draw the price label in their own colour: there the
// icon is the only place the trend can show.
class TrendMark
{
public:
    TrendMark() = delete;

    // The trend a status colour stands for: 1 rise, -1 fall, 0 unchanged (the
    // neutral colour, or the dimmed one of an old price); empty for a colour
    // that says nothing about it (the white of an open popover).
    static std::optional<int> trendOf(const QColor &statusColor);

    // Draws the mark for `trend` (nothing for 0) into the lower right corner
    // of `image`, with a thin light edge that keeps it apart from the icon.
    static void paint(QImage &image, int trend);
};
