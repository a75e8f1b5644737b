#include "statusbar/TrayIconOrder.h"

#include <algorithm>

namespace {
// Along the tray, whichever way it runs: a row's icons share a y, a column's an x.
int along(const QRect &rect)
{
    return rect.center().x() + rect.center().y();
}
} // namespace

QList<int> TrayIconOrder::redockSequence(const QList<QRect> &placed, const QList<int> &docked)
{
    const qsizetype count = placed.size();
    if (count < 2 || docked.size() != count ||
        std::any_of(placed.cbegin(), placed.cend(), [](const QRect &r) { return r.isEmpty(); })) {
        return {};
    }
    bool inOrder = true;
    for (qsizetype i = 1; i < count; ++i) {
        inOrder = inOrder && along(placed.at(i - 1)) < along(placed.at(i));
    }
    if (inOrder) {
        return {};
    }
    const int newest = docked.last();
    if (newest < 0 || newest >= count) {
        return {};
    }
    const int newestAt = along(placed.at(newest));
    bool first = true;
    bool last = true;
    for (qsizetype i = 0; i < count; ++i) {
        if (i != newest) {
            first = first && newestAt < along(placed.at(i));
            last = last && newestAt > along(placed.at(i));
        }
    }
    QList<int> sequence;
    if (first) {
        // Each newcomer goes first: the last market first, the first market last.
        for (int i = int(count) - 1; i >= 0; --i) {
            sequence.append(i);
        }
    } else if (last) {
        for (int i = 0; i < int(count); ++i) {
            sequence.append(i);
        }
    }
    return sequence;
}
