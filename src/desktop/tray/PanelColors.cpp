/*
 * Finds colours that suit the panel from three sources: a property on the X11 tray manager's
 * window, the pixels on screen, and the application palette. The first two return an empty
 * optional when they have no answer, so a caller can go on to the next; the palette gives a colour
 * in every case. Nothing is cached, so each call asks again.
 */
#include "tray/PanelColors.h"

#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace {
// X's screen number from DISPLAY (":0.1" is screen 1); the tray selection is per screen.
int screenNumber()
{
    // The dot is looked for after the last colon, so dots in a host name do not count: "a.b:0.1"
    // gives 1, ":0" has no dot and gives 0.
    const QByteArray display = qgetenv("DISPLAY");
    const qsizetype colon = display.lastIndexOf(':');
    const qsizetype dot = display.indexOf('.', colon);
    return dot > colon && colon >= 0 ? display.mid(dot + 1).toInt() : 0;
}

xcb_atom_t atom(xcb_connection_t *connection, const QByteArray &name)
{
    // The 1 means only-if-exists: a name no client has interned yields XCB_ATOM_NONE rather than a
    // new atom. The reply is malloc'ed by xcb and ours to free.
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, uint16_t(name.size()), name.constData()),
        nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return result;
}
} // namespace

std::optional<QColor> PanelColors::trayForeground()
{
    // Null on any platform but X11, Wayland included, which ends the search here.
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection) {
        return {};
    }
    const xcb_atom_t selection =
        atom(connection, "_NET_SYSTEM_TRAY_S" + QByteArray::number(screenNumber()));
    const xcb_atom_t colors = atom(connection, "_NET_SYSTEM_TRAY_COLORS");
    if (selection == XCB_ATOM_NONE || colors == XCB_ATOM_NONE) {
        return {};
    }
    // The tray manager is whoever owns the selection; its window carries the colours. No owner
    // means no tray is running.
    xcb_get_selection_owner_reply_t *owner = xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, selection), nullptr);
    const xcb_window_t tray = owner ? owner->owner : xcb_window_t(XCB_WINDOW_NONE);
    std::free(owner);
    if (tray == XCB_WINDOW_NONE) {
        return {};
    }
    // Twelve cardinals: foreground, error, warning and success, 16 bits per channel.
    xcb_get_property_reply_t *property = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, tray, colors, XCB_ATOM_CARDINAL, 0, 12),
        nullptr);
    std::optional<QColor> result;
    // The length is in bytes: 12 bytes are three 32-bit values, just the foreground's red, green
    // and blue. A shorter or differently formatted property leaves the result empty.
    if (property && property->format == 32 && xcb_get_property_value_length(property) >= 12) {
        uint32_t rgb[3];
        std::memcpy(rgb, xcb_get_property_value(property), sizeof rgb);
        result = QColor::fromRgba64(quint16(rgb[0]), quint16(rgb[1]), quint16(rgb[2]));
    }
    std::free(property);
    return result;
}

std::optional<QColor> PanelColors::backgroundAt(const QRect &globalRect)
{
    if (!globalRect.isValid() || globalRect.width() < 4 || globalRect.height() < 4) {
        return {};
    }
    QScreen *screen = QGuiApplication::screenAt(globalRect.center());
    if (!screen) {
        return {};
    }
    // grabWindow wants coordinates relative to the screen: on a screen starting at x = 1920, a
    // global x of 1930 becomes 10.
    const QRect local = globalRect.translated(-screen->geometry().topLeft());
    const QImage image =
        screen->grabWindow(0, local.x(), local.y(), local.width(), local.height()).toImage();
    if (image.width() < 2 || image.height() < 2) {
        return {};
    }
    // Taken from the image's own size, which can differ from the rectangle's on a scaled screen.
    const QColor corners[] = {image.pixelColor(0, 0), image.pixelColor(image.width() - 1, 0),
                              image.pixelColor(0, image.height() - 1),
                              image.pixelColor(image.width() - 1, image.height() - 1)};
    // A corner covered by the icon itself would mislead: take the colour only
    // if at least three corners show it.
    for (const QColor &candidate : corners) {
        // Each candidate also meets itself in the inner loop, so three means two other corners
        // agree. Channel differences are summed: 7 in each makes 21 and agrees, 8 in each makes 24
        // and does not.
        int agreeing = 0;
        for (const QColor &other : corners) {
            if (qAbs(other.red() - candidate.red()) + qAbs(other.green() - candidate.green()) +
                    qAbs(other.blue() - candidate.blue()) <
                24) {
                ++agreeing;
            }
        }
        if (agreeing >= 3) {
            return candidate;
        }
    }
    return {};
}

QColor PanelColors::paletteForeground()
{
    return QGuiApplication::palette().color(QPalette::WindowText);
}
