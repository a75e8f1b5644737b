#pragma once

#include <QList>
#include <QRect>

// Puts our icons in an XEmbed tray in the setting's order. A tray puts each
// icon it is handed at one end of the others, in the order they come; which
// end is the tray's choice (trayer puts the newest first, at the left), and
// shows only once they are placed. Handing the icons over again, in the order
// that end calls for, lines them up.
class TrayIconOrder
{
public:
    TrayIconOrder() = delete;

    // `placed`: where each icon is, by its place in the wanted order (empty:
    // not placed yet). `docked`: the same places, in the order the tray was
    // handed the icons, oldest first. Returns the places to hand over again,
    // in this order; empty when they stand in order already or the tray's
    // end cannot be told (not placed yet, or other icons between ours).
    static QList<int> redockSequence(const QList<QRect> &placed, const QList<int> &docked);
};
