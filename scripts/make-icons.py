#!/usr/bin/env python3
"""Draws Tarvex's status images and application icon (no dependencies).

The status glyph, a gold coin with two candlesticks, is laid out on a 22 px
grid. Candles are whole-pixel rectangles and the coin's edge is supersampled,
so the 1x and 2x images are both sharp.
"""
import os
import struct
import zlib

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "icons")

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


def rounded_rect_coverage(px, py, n, radius, ss=4):
    hit = 0
    for i in range(ss):
        for j in range(ss):
            x = px + (i + 0.5) / ss
            y = py + (j + 0.5) / ss
            qx = min(max(x, radius), n - radius)
            qy = min(max(y, radius), n - radius)
            if (x - qx) ** 2 + (y - qy) ** 2 <= radius * radius:
                hit += 1
    return hit / (ss * ss)


def app_icon(n=256):
    """The coin on the popover's dark panel, for launchers and notifications."""
    s = n / 32
    pixels = []
    for y in range(n):
        for x in range(n):
            px = over((0, 0, 0, 0), (0x44, 0x44, 0x44), rounded_rect_coverage(x, y, n, 6 * s))
            gx, gy = x / s - 5, y / s - 5  # the 22-unit glyph, centred in 32 units
            cover_outer = disc_coverage(x, y, 16 * s, 16 * s, 10 * s, 4)
            cover_inner = disc_coverage(x, y, 16 * s, 16 * s, 8.75 * s, 4)
            px = over(px, RIM, cover_outer)
            px = over(px, GOLD, cover_inner)
            for k, (x0, y0, x1, y1) in enumerate(CANDLES):
                if x0 <= gx < x1 and y0 <= gy < y1:
                    px = over(px, (0x2E, 0xCC, 0x71) if k >= 2 else (0xE7, 0x4C, 0x3C), 1.0)
            pixels.append(px)
    return n, pixels


def main():
    for name, s, sel in [("statusItem.png", 1, False), ("statusItem@2x.png", 2, False),
                         ("statusItem_selected.png", 1, True),
                         ("statusItem_selected@2x.png", 2, True)]:
        n, pixels = status_glyph(s, sel)
        write_png(os.path.join(HERE, name), n, pixels)
    n, pixels = app_icon()
    write_png(os.path.join(HERE, "tarvex.png"), n, pixels)


if __name__ == "__main__":
    main()
