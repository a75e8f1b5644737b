#pragma once

#include <QColor>
#include <QRect>
#include <optional>

// What a panel tells, or shows, about its colours, so that the unchanged
// price is drawn in the panel's own foreground instead of a fixed black.
class PanelColors
{
public:
    PanelColors() = delete;

    // The foreground an XEmbed tray asks its icons to use
    // (_NET_SYSTEM_TRAY_COLORS on the tray manager's window); empty when the
    // tray does not say, or this is no X11 session.
    static std::optional<QColor> trayForeground();

    // The panel's colour behind `globalRect`, read from the screen at the
    // rectangle's corners, where a centred icon leaves the panel showing.
    // Empty when the screen cannot be read or the corners disagree.
    static std::optional<QColor> backgroundAt(const QRect &globalRect);

    // The desktop theme's text colour, for panels that say nothing.
    static QColor paletteForeground();
};
