#!/usr/bin/python3
# Start to first drawn price, seen from outside: starts a tray program and
# watches a rectangle of the screen (the tray's slot) until it shows price
# ink (white, the rise green or the fall red) and no more of the orange coin
# that Tarvex shows before its first price. Prints "<pid> <milliseconds>";
# the program is left running.
# Usage: first-price-probe.py X Y W H -- program [args...]
import subprocess
import sys
import time

from PyQt6.QtGui import QGuiApplication, QImage

x, y, w, h = (int(v) for v in sys.argv[1:5])
command = sys.argv[sys.argv.index("--") + 1:]
app = QGuiApplication(sys.argv[:1])
screen = app.primaryScreen()


def shows_price():
    image = screen.grabWindow(0, x, y, w, h).toImage().convertToFormat(QImage.Format.Format_RGB32)
    data = bytes(image.constBits().asstring(image.sizeInBytes()))
    ink = coin = 0
    for i in range(0, len(data), 4):
        b, g, r = data[i], data[i + 1], data[i + 2]
        if r > 230 and 140 < g < 180 and b < 60:
            coin += 1
        elif (r > 200 and g > 200 and b > 200) or (g > r + 40 and g > 100) or \
                (r > 180 and g < 110 and b < 110):
            ink += 1
    return ink >= 8 and coin < 20


start = time.monotonic()
child = subprocess.Popen(command, stdout=subprocess.DEVNULL)
while time.monotonic() - start < 20:
    if shows_price():
        print(child.pid, round((time.monotonic() - start) * 1000))
        sys.exit(0)
    time.sleep(0.001)
print(child.pid, "timeout")
sys.exit(1)
