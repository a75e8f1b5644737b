#pragma once

#include <QImage>
#include <QRect>

namespace TestSupport {
// The bounding box of the pixels that have any ink (alpha above zero).
QRect inkBounds(const QImage &image);
} // namespace TestSupport
