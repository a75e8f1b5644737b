#!/bin/sh
# Makes the README's pictures of the price history: the popover with its 走势
# column, and the chart of one market (its 7 days, two alert thresholds, the
# mouse on a point). Tarvex in an XEmbed tray on a virtual display, fed by the
# bundled ticker server, whose simulation makes up 30 days of history at start.
# Usage: scripts/history-screenshots.sh <build-dir> [out-dir]   (default docs/)
# Needs nothing running; uses display :97 (TARVEX_DISPLAY_NUMBER) and a fresh
# settings directory.
set -eu

BUILD_DIR=${1:?usage: scripts/history-screenshots.sh <build-dir> [out-dir]}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT_DIR=${2:-$ROOT/docs}
APP="$BUILD_DIR/tarvex"
TICKERD="$BUILD_DIR/tarvex-tickerd"
DISPLAY_NUMBER=${TARVEX_DISPLAY_NUMBER:-97}

for program in "$APP" "$TICKERD"; do
    if [ ! -x "$program" ]; then
        echo "history-screenshots.sh: $program is not built; run 'make build' first." >&2
        exit 1
    fi
done

"$ROOT/scripts/install-deps.sh" xvfb xauth xdotool imagemagick trayer

. "$ROOT/scripts/session-helpers.sh"
fail() {
    echo "history-screenshots.sh: $1" >&2
    [ -s "$WORK/tarvex.log" ] && sed 's/^/  /' "$WORK/tarvex.log" >&2
    exit 1
}

if [ -e "/tmp/.X11-unix/X$DISPLAY_NUMBER" ]; then
    fail "display :$DISPLAY_NUMBER is in use; stop what runs there first."
fi
Xvfb ":$DISPLAY_NUMBER" -screen 0 1000x700x24 -wr -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
PIDS="$PIDS $!"
export DISPLAY=":$DISPLAY_NUMBER"
wait_for 10 xdotool getdisplaygeometry || fail "Xvfb did not start."

trayer --edge top --align right --widthtype percent --width 100 --height 30 --heighttype pixel \
    --transparent true --alpha 0 --tint 0x262626 --SetDockType true --SetPartialStrut true \
    --expand false --padding 4 >"$WORK/trayer.log" 2>&1 &
PIDS="$PIDS $!"
wait_for 10 xdotool search --class trayer || fail "trayer did not start."

# A fixed seed: the same made-up history at every run.
"$TICKERD" --port 0 --seed 23 >"$WORK/tickerd.out" 2>"$WORK/tickerd.log" &
PIDS="$PIDS $!"
wait_for 10 grep -q 'listening on' "$WORK/tickerd.out" || fail "tarvex-tickerd did not start."
BASE_URL=$(sed -n 's/.*listening on \(http:[^ ]*\).*/\1/p' "$WORK/tickerd.out")

# Yuan prices, OkCoin LTC in the tray, the 走势 column on, and two alerts on
# OkCoin for the chart's threshold lines.
mkdir -p "$WORK/config/Tarvex"
cat >"$WORK/config/Tarvex/settings.json" <<'EOF'
{ "KTVXDefaultCurrency": "CNY", "KTVXDefaultStatusItemAgent": "okcoin_ltc",
  "KTVXTrendColumn": true,
  "KTVXNotifierKey": {
    "a": {"agent": "OkCoin", "condition": "大于", "currency": "RMB", "price": "4500", "invalid": false},
    "b": {"agent": "OkCoin", "condition": "小于", "currency": "RMB", "price": "4150", "invalid": false}
  } }
EOF

dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$WORK/bus" \
    >"$WORK/dbus.log" 2>&1 &
PIDS="$PIDS $!"
wait_for 10 test -s "$WORK/bus" || fail "dbus-daemon did not start."

DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$WORK/bus") XDG_CONFIG_HOME="$WORK/config" \
    XDG_RUNTIME_DIR="$WORK" TARVEX_BASE_URL="$BASE_URL" TARVEX_STATUS_ITEM=tray \
    "$APP" >"$WORK/tarvex.log" 2>&1 &
PIDS="$PIDS $!"

tray_icon() {
    xdotool search --onlyvisible --class tarvex 2>/dev/null | while read -r window; do
        geometry=$(xdotool getwindowgeometry "$window" 2>/dev/null) || continue
        echo "$geometry" | grep -q 'Geometry: 2[0-9]x2[0-9]' && echo "$window" && break
    done
}
icon_window() { tray_icon | grep -q .; }
wait_for 15 icon_window || fail "the tray icon did not appear."
sleep 3

xdotool mousemove --window "$(tray_icon | head -n 1)" 11 11 click 1
# The popover: the widest window of ours that is not the icon.
popover() {
    xdotool search --onlyvisible --class tarvex 2>/dev/null | while read -r window; do
        xdotool getwindowgeometry "$window" | grep -q 'Geometry: [4-9][0-9][0-9]x' &&
            echo "$window" && break
    done
}
popover_window() { popover | grep -q .; }
wait_for 10 popover_window || fail "the popover did not open."
# The fade, and the first answer of /history.
sleep 2
POPOVER=$(popover)
xdotool mousemove 10 690
mkdir -p "$OUT_DIR"
import -window "$POPOVER" "$WORK/trend.png"

# A click on OkCoin's row (the seventh market, under the header row) opens its chart.
eval "$(xdotool getwindowgeometry --shell "$POPOVER")"
xdotool mousemove $((X + 60)) $((Y + 6 + 22 * 7 + 11)) click 1
chart() { xdotool search --onlyvisible --name 'OkCoin 走势' 2>/dev/null | head -n 1; }
chart_window() { chart | grep -q .; }
wait_for 10 chart_window || fail "the chart did not open."
CHART=$(chart)
xdotool windowmove "$CHART" 20 60
sleep 1
eval "$(xdotool getwindowgeometry --shell "$CHART")"
# The 7-day range, then the mouse on a point of it.
xdotool mousemove $((X + WIDTH - 80)) $((Y + 20)) click 1
sleep 1
xdotool mousemove $((X + WIDTH * 3 / 5)) $((Y + HEIGHT / 2))
sleep 0.5
import -window "$CHART" "$WORK/chart.png"

# Small files: a palette of at most 64 colours is plenty for flat colours and lines.
convert "$WORK/trend.png" -dither None -colors 64 "PNG8:$OUT_DIR/trend-column.png"
convert "$WORK/chart.png" -dither None -colors 64 "PNG8:$OUT_DIR/price-chart.png"
echo "history-screenshots.sh: wrote $OUT_DIR/trend-column.png and $OUT_DIR/price-chart.png"
