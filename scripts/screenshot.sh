#!/bin/sh
# Makes the README's screenshot: Tarvex in an XEmbed tray on a virtual
# display, fed by the bundled ticker server, with its popover open.
# Usage: scripts/screenshot.sh <build-dir> [out.png]   (default docs/screenshot.png)
# Needs nothing running; uses display :99 and a fresh settings directory.
set -eu

BUILD_DIR=${1:?usage: scripts/screenshot.sh <build-dir> [out.png]}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT=${2:-$ROOT/docs/screenshot.png}
APP="$BUILD_DIR/tarvex"
TICKERD="$BUILD_DIR/tarvex-tickerd"
SCREEN=${TARVEX_SCREEN:-800x450}
DISPLAY_NUMBER=99

for program in "$APP" "$TICKERD"; do
    if [ ! -x "$program" ]; then
        echo "screenshot.sh: $program is not built; run 'make build' first." >&2
        exit 1
    fi
done

"$ROOT/scripts/install-deps.sh" xvfb xauth xdotool imagemagick trayer

. "$ROOT/scripts/session-helpers.sh"

if [ -e "/tmp/.X11-unix/X$DISPLAY_NUMBER" ]; then
    echo "screenshot.sh: display :$DISPLAY_NUMBER is in use; stop what runs there first." >&2
    exit 1
fi
Xvfb ":$DISPLAY_NUMBER" -screen 0 "${SCREEN}x24" -wr -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
PIDS="$PIDS $!"
export DISPLAY=":$DISPLAY_NUMBER"
wait_for 10 xdotool getdisplaygeometry || { echo "screenshot.sh: Xvfb did not start." >&2; exit 1; }

# A dark panel along the top with the tray at its right end.
trayer --edge top --align right --widthtype percent --width 100 --height 30 --heighttype pixel \
    --transparent true --alpha 0 --tint 0x262626 --SetDockType true --SetPartialStrut true \
    --expand false --padding 4 >"$WORK/trayer.log" 2>&1 &
PIDS="$PIDS $!"
wait_for 10 xdotool search --class trayer || { echo "screenshot.sh: trayer did not start." >&2; exit 1; }

"$TICKERD" --port 0 >"$WORK/tickerd.out" 2>"$WORK/tickerd.log" &
PIDS="$PIDS $!"
wait_for 10 grep -q 'listening on' "$WORK/tickerd.out" ||
    { echo "screenshot.sh: tarvex-tickerd did not start." >&2; exit 1; }
BASE_URL=$(sed -n 's/.*listening on \(http:[^ ]*\).*/\1/p' "$WORK/tickerd.out")

# Fresh settings: yuan prices, OkCoin LTC in the tray.
mkdir -p "$WORK/config/Tarvex"
printf '{ "KTVXDefaultCurrency": "CNY", "KTVXDefaultStatusItemAgent": "okcoin_ltc" }\n' \
    >"$WORK/config/Tarvex/settings.json"

# A private session bus without a status notifier watcher: the XEmbed tray it is.
# Our own daemon rather than dbus-run-session, so that cleanup can end it.
dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$WORK/bus" \
    >"$WORK/dbus.log" 2>&1 &
PIDS="$PIDS $!"
wait_for 10 test -s "$WORK/bus" || { echo "screenshot.sh: dbus-daemon did not start." >&2; exit 1; }

DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$WORK/bus") XDG_CONFIG_HOME="$WORK/config" \
    XDG_RUNTIME_DIR="$WORK" TARVEX_BASE_URL="$BASE_URL" TARVEX_STATUS_ITEM=tray \
    "$APP" >"$WORK/tarvex.log" 2>&1 &
PIDS="$PIDS $!"

# The icon is the only window embedded in the tray; wait until it is there.
tray_icon() {
    tray=$(xdotool search --class trayer | head -n 1)
    xdotool search --onlyvisible --class tarvex 2>/dev/null | while read -r window; do
        geometry=$(xdotool getwindowgeometry "$window" 2>/dev/null) || continue
        echo "$geometry" | grep -q 'Geometry: 2[0-9]x2[0-9]' && echo "$window" && break
    done
    [ -n "$tray" ]
}
icon_window() { tray_icon | grep -q .; }
if ! wait_for 15 icon_window; then
    echo "screenshot.sh: the tray icon did not appear (see $WORK/tarvex.log):" >&2
    cat "$WORK/tarvex.log" >&2
    exit 1
fi
# Give the first fetch time to arrive and the price to replace the coin.
sleep 3

ICON=$(tray_icon | head -n 1)
xdotool mousemove --window "$ICON" 11 11 click 1
sleep 1.5
# Park the pointer where it hides nothing.
xdotool mousemove 10 440

mkdir -p "$(dirname "$OUT")"
import -window root "$OUT"
echo "screenshot.sh: wrote $OUT"
if [ -s "$WORK/tarvex.log" ]; then
    echo "screenshot.sh: tarvex said:" >&2
    sed 's/^/  /' "$WORK/tarvex.log" >&2
fi
