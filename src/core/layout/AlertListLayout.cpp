/*
 * Tracks the y of each alert row and of the next free slot, and derives the list container's
 * height from the latter.
 */
#include "layout/AlertListLayout.h"

void AlertListLayout::start()
{
    if (m_started) {
        return;
    }
    m_started = true;
    m_originX = RowX;
    m_originY = 0.0;
}

QPointF AlertListLayout::placeRow()
{
    const QPointF origin(m_originX, m_originY);
    m_rowY.append(m_originY);
    m_originY += SlotPitch;
    return origin;
}

void AlertListLayout::removeRow(qsizetype index)
{
    if (index < 0 || index >= m_rowY.size()) {
        return;
    }
    // Removing index 0 from rows at 0, 30 and 60 leaves 0 and 30, with 60 as the next free slot.
    double freedY = m_rowY.at(index);
    for (qsizetype i = index + 1; i < m_rowY.size(); ++i) {
        const double y = m_rowY.at(i);
        m_rowY[i] = freedY;
        freedY = y;
    }
    m_originY = freedY;
    m_rowY.removeAt(index);
}

std::optional<double> AlertListLayout::grownContainerHeight(double scrollViewHeight) const
{
    if (m_originY > scrollViewHeight) {
        // At a view height of 100, four rows give 120, so the container becomes 150: one spare
        // slot.
        return m_originY + SlotPitch;
    }
    return std::nullopt;
}

double AlertListLayout::shrunkContainerHeight(double scrollViewHeight) const
{
    if (m_originY > scrollViewHeight) {
        return m_originY;
    }
    return scrollViewHeight - 10.0;
}
