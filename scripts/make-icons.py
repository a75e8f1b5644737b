#!/usr/bin/env python3
"""Draws Tarvex's status images and application icons (no dependencies).

The status glyph, a gold coin with two candlesticks, is laid out on a 22 px
grid. Candles are whole-pixel rectangles and the coin's edge is supersampled,
so the 1x and 2x images are both sharp.
"""
import os
import struct
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
HERE = os.path.join(ROOT, "resources", "icons")
# The installed application icons, in the hicolor theme's layout.
HICOLOR = os.path.join(ROOT, "packaging", "icons", "hicolor")

GOLD = (0xF7, 0xA1, 0x1A)
RIM = (0xA8, 0x64, 0x00)
WHITE = (0xFF, 0xFF, 0xFF)
# Candles on the 22 px grid as (x0, y0, x1, y1), end exclusive: wick, body.
CANDLES = [(7, 6, 8, 17), (6, 9, 9, 15), (14, 4, 15, 15), (13, 6, 16, 12)]


def write_png(path, size, pixels):
    raw = b"".join(b"\x00" + bytes(c for px in pixels[y * size:(y + 1) * size] for c in px)
                   for y in range(size))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def disc_coverage(px, py, cx, cy, r, ss=8):
    hit = 0
    for i in range(ss):
        for j in range(ss):
            x = px + (i + 0.5) / ss
            y = py + (j + 0.5) / ss
            if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                hit += 1
    return hit / (ss * ss)


def over(dst, rgb, a):
    """Source-over of colour rgb with alpha a onto premultiplied-free dst."""
    dr, dg, db, da = [c / 255 for c in dst]
    out_a = a + da * (1 - a)
    if out_a == 0:
        return (0, 0, 0, 0)
    mix = [(rgb[k] / 255 * a + (dr, dg, db)[k] * da * (1 - a)) / out_a for k in range(3)]
    return tuple(round(v * 255) for v in mix) + (round(out_a * 255),)


def in_candle(x, y, s):
    return any(x0 * s <= x < x1 * s and y0 * s <= y < y1 * s for x0, y0, x1, y1 in CANDLES)


def status_glyph(s, selected):
    n = 22 * s
    c, r, rim = 11 * s, 10 * s, s * 1.25
    pixels = []
    for y in range(n):
        for x in range(n):
            outer = disc_coverage(x, y, c, c, r)
            px = (0, 0, 0, 0)
            if selected:
                # A white disc with the candles cut out: the highlight shows through.
                if not in_candle(x, y, s):
                    px = over(px, WHITE, outer)
            else:
                inner = disc_coverage(x, y, c, c, r - rim)
                px = over(px, RIM, outer)
                px = over(px, GOLD, inner)
                if in_candle(x, y, s):
                    px = over(px, WHITE, 1.0)
            pixels.append(px)
    return n, pixels


PANEL = (0x44, 0x44, 0x44)
RED = (0xE7, 0x4C, 0x3C)
GREEN = (0x2E, 0xCC, 0x71)
# The application icon on a 32-unit canvas, painted in order: the popover's
# dark panel, the coin's rim and face, then the candles (the 22-unit glyph
# moved 5 units in). The PNGs and the SVG are drawn from this one list.
APP_SHAPES = ([("rrect", (0, 0, 32, 32, 6), PANEL),
               ("disc", (16, 16, 10), RIM),
               ("disc", (16, 16, 8.75), GOLD)]
              + [("rect", (x0 + 5, y0 + 5, x1 + 5, y1 + 5), GREEN if k >= 2 else RED)
                 for k, (x0, y0, x1, y1) in enumerate(CANDLES)])
APP_SIZES = [16, 22, 24, 32, 48, 64, 128, 256]


def inside(shape, x, y):
    kind, g, _ = shape
    if kind == "disc":
        cx, cy, r = g
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    if kind == "rect":
        x0, y0, x1, y1 = g
        return x0 <= x < x1 and y0 <= y < y1
    x0, y0, x1, y1, r = g
    if not (x0 <= x < x1 and y0 <= y < y1):
        return False
    qx = min(max(x, x0 + r), x1 - r)
    qy = min(max(y, y0 + r), y1 - r)
    return (x - qx) ** 2 + (y - qy) ** 2 <= r * r


def app_icon(n):
    """The coin on the popover's dark panel, for launchers and notifications.

    Every pixel is the average of ss x ss samples of the shapes, so the small
    sizes keep the candles as soft bars instead of dropping them."""
    s = n / 32
    ss = 4 if n >= 64 else 8
    pixels = []
    for y in range(n):
        for x in range(n):
            acc = [0.0, 0.0, 0.0, 0.0]
            for j in range(ss):
                for i in range(ss):
                    ux, uy = (x + (i + 0.5) / ss) / s, (y + (j + 0.5) / ss) / s
                    colour = None
                    for shape in APP_SHAPES:
                        if inside(shape, ux, uy):
                            colour = shape[2]
                    if colour:
                        for k in range(3):
                            acc[k] += colour[k]
                        acc[3] += 1
            covered = acc[3]
            if covered == 0:
                pixels.append((0, 0, 0, 0))
            else:
                pixels.append(tuple(round(acc[k] / covered) for k in range(3))
                              + (round(255 * covered / (ss * ss)),))
    return n, pixels


def app_icon_svg():
    def hex_colour(c):
        return "#%02x%02x%02x" % c

    def num(v):
        return ("%g" % v)

    body = []
    for kind, g, colour in APP_SHAPES:
        fill = hex_colour(colour)
        if kind == "disc":
            body.append('  <circle cx="%s" cy="%s" r="%s" fill="%s"/>' % (*map(num, g), fill))
        elif kind == "rect":
            x0, y0, x1, y1 = g
            body.append('  <rect x="%s" y="%s" width="%s" height="%s" fill="%s"/>'
                        % (num(x0), num(y0), num(x1 - x0), num(y1 - y0), fill))
        else:
            x0, y0, x1, y1, r = g
            body.append('  <rect x="%s" y="%s" width="%s" height="%s" rx="%s" fill="%s"/>'
                        % (num(x0), num(y0), num(x1 - x0), num(y1 - y0), num(r), fill))
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 32 32">\n'
            '  <title>Tarvex</title>\n' + "\n".join(body) + "\n</svg>\n")


def main():
    for name, s, sel in [("statusItem.png", 1, False), ("statusItem@2x.png", 2, False),
                         ("statusItem_selected.png", 1, True),
                         ("statusItem_selected@2x.png", 2, True)]:
        n, pixels = status_glyph(s, sel)
        write_png(os.path.join(HERE, name), n, pixels)
    for size in APP_SIZES:
        n, pixels = app_icon(size)
        folder = os.path.join(HICOLOR, "%dx%d" % (size, size), "apps")
        os.makedirs(folder, exist_ok=True)
        write_png(os.path.join(folder, "tarvex.png"), n, pixels)
        if size == 256:
            write_png(os.path.join(HERE, "tarvex.png"), n, pixels)
    folder = os.path.join(HICOLOR, "scalable", "apps")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "tarvex.svg"), "w") as f:
        f.write(app_icon_svg())


if __name__ == "__main__":
    main()
