#!/usr/bin/python3
"""Contrast of a tray icon's text against its panel, from a screenshot.

Usage: panel-contrast.py IMAGE X Y W H [MINIMUM]

Reads the slot X,Y,W,H of IMAGE (any format ImageMagick reads), takes the
panel colour from the slot's corners and the text colour from the solid
inside of the glyphs (the fifth most contrasting pixel, so that one stray
pixel does not decide), and prints the WCAG contrast ratio of the two. With
MINIMUM, exits 1 when the ratio is lower.
"""
import subprocess
import sys


def luminance(rgb):
    def channel(c):
        c /= 255.0
        return c / 12.92 if c <= 0.03928 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = rgb
    return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b)


def ratio(a, b):
    la, lb = luminance(a), luminance(b)
    return (max(la, lb) + 0.05) / (min(la, lb) + 0.05)


def main():
    image, x, y, w, h = sys.argv[1], *(int(v) for v in sys.argv[2:6])
    minimum = float(sys.argv[6]) if len(sys.argv) > 6 else None
    raw = subprocess.run(["convert", image, "-crop", f"{w}x{h}+{x}+{y}", "+repage",
                          "-depth", "8", "rgb:-"], check=True, capture_output=True).stdout
    pixels = [tuple(raw[i:i + 3]) for i in range(0, len(raw), 3)]
    corners = [pixels[0], pixels[w - 1], pixels[(h - 1) * w], pixels[h * w - 1]]
    panel = max(set(corners), key=corners.count)
    contrasts = sorted(((ratio(p, panel), p) for p in pixels), reverse=True)
    value, text = contrasts[min(4, len(contrasts) - 1)]
    print(f"panel #{bytes(panel).hex()} text #{bytes(text).hex()} contrast {value:.1f}:1")
    if minimum is not None and value < minimum:
        print(f"panel-contrast.py: below {minimum}:1", file=sys.stderr)
        sys.exit(1)


main()
