#!/usr/bin/python3
# A price ticker of the kind people write for themselves: poll the server,
# draw the price into the tray icon. PyQt6, standard library HTTP.
import json, os, sys, urllib.request
from PyQt6.QtCore import QTimer, Qt, QRect
from PyQt6.QtGui import QIcon, QPainter, QPixmap, QColor, QFont
from PyQt6.QtWidgets import QApplication, QSystemTrayIcon

URL = os.environ.get("TARVEX_BASE_URL", "http://127.0.0.1:8642/") + "get_user_tickers"
MARKET = "okcoin_ltc"
app = QApplication(sys.argv)
app.setQuitOnLastWindowClosed(False)
tray = QSystemTrayIcon()
last = None

def refresh():
    global last
    try:
        with urllib.request.urlopen(URL, timeout=5) as reply:
            doc = json.load(reply)
    except Exception:
        return
    for ticker in doc.get("tickers", []):
        if ticker.get("exchange_alias") == MARKET:
            price = float(ticker["last"]["cny"])
            break
    else:
        return
    colour = "#16A085" if last is not None and price > last else \
             "#E74C3C" if last is not None and price < last else "white"
    last = price
    pixmap = QPixmap(22, 22)
    pixmap.fill(Qt.GlobalColor.transparent)
    painter = QPainter(pixmap)
    font = QFont(); font.setPixelSize(9); font.setBold(True)
    painter.setFont(font); painter.setPen(QColor(colour))
    painter.drawText(QRect(0, 0, 22, 22), Qt.AlignmentFlag.AlignCenter, "\uFFE5%d" % price)
    painter.end()
    tray.setIcon(QIcon(pixmap)); tray.setToolTip("\uFFE5%d" % price); tray.show()

timer = QTimer(); timer.timeout.connect(refresh); timer.start(5000)
refresh()
sys.exit(app.exec())
