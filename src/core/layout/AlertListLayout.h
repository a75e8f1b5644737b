#pragma once

#include <QList>
#include <QPointF>
#include <optional>

// Slot arithmetic of the alerts list: rows stack downward from the top of
// the list container in fixed 30-point slots. Knows nothing about widgets;
// the pane moves the row views to the origins it gives.
class AlertListLayout
{
public:
    static constexpr double SlotPitch = 30.0;
    static constexpr double RowX = 10.0;

    // Done before a row is placed; never undone, even when the list empties.
    void start();
    bool isStarted() const { return m_started; }

    // The origin of a new last row.
    QPointF placeRow();
    // Closes the gap of the row at `index`: every later row moves into the
    // slot above it, and the former last slot becomes the next free one.
    void removeRow(qsizetype index);

    qsizetype rowCount() const { return m_rowY.size(); }
    QPointF rowOrigin(qsizetype index) const { return {m_originX, m_rowY.at(index)}; }
    double originX() const { return m_originX; }
    double originY() const { return m_originY; }

    // After adding: the container's new height, or none to leave it alone.
    std::optional<double> grownContainerHeight(double scrollViewHeight) const;
    // After removing: the container's new height.
    double shrunkContainerHeight(double scrollViewHeight) const;

private:
    bool m_started = false;
    double m_originX = 0.0;
    double m_originY = 0.0;
    QList<double> m_rowY;
};
