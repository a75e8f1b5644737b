#include "layout/OverlayKnob.h"

QRectF OverlayKnob::fillRect(const QRectF &bounds, const QRectF &knobPart)
{
    QRectF rect = knobPart;
    if (bounds.height() > bounds.width()) {
        rect.moveLeft(rect.x() + 3.0);
        rect.setWidth(9.0);
    } else {
        rect.moveTop(rect.y() + 6.0);
        rect.setHeight(6.0);
    }
    return rect;
}

double OverlayKnob::alpha(int animationStep)
{
    // Through float on purpose: the steps come out exactly as they always have.
    return double(float(animationStep)) * 0.3 / 10.0 + 0.3;
}
