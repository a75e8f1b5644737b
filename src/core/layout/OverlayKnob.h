#pragma once

#include <QRectF>

// What the overlay scroller fills: a thin rounded bar inside the knob part
// of the scroll bar, darker the higher the fade step.
class OverlayKnob
{
public:
    OverlayKnob() = delete;

    static constexpr double Radius = 4.0;
    static constexpr int BrightestStep = 10;

    // Taller than wide: a vertical bar 9 wide, 3 in from the knob's left
    // edge. Otherwise a horizontal bar 6 high, 6 down from the knob's top.
    static QRectF fillRect(const QRectF &bounds, const QRectF &knobPart);
    // 0.3 at rest (step 0) up to 0.6 (step 10).
    static double alpha(int animationStep);
};
