#!/bin/sh
# Tarvex's status icon on a dark and on a light panel, with an unchanged price
# (the neutral state): writes docs/panel-dark.png and docs/panel-light.png
# (the panel's right end, four times enlarged) and measures the contrast of
# the price against each panel. Fails when the dark panel's is under 4.5:1.
# Usage: scripts/panel-screenshots.sh <build-dir> [out-dir]   (default docs/)
# Uses virtual displays of its own, a fresh settings directory and a private bus.
set -eu

BUILD_DIR=${1:?usage: scripts/panel-screenshots.sh <build-dir> [out-dir]}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT=${2:-$ROOT/docs}
for dir in "$BUILD_DIR/app" "$BUILD_DIR"; do [ -x "$dir/tarvex" ] && APP="$dir/tarvex" && break; done
for dir in "$BUILD_DIR/tickerd" "$BUILD_DIR"; do
    [ -x "$dir/tarvex-tickerd" ] && TICKERD="$dir/tarvex-tickerd" && break
done
if [ -z "${APP:-}" ] || [ -z "${TICKERD:-}" ]; then
    echo "panel-screenshots.sh: build tarvex and tarvex-tickerd first ('make build')." >&2
    exit 1
fi

"$ROOT/scripts/install-deps.sh" xvfb xauth xdotool imagemagick trayer curl

. "$ROOT/scripts/session-helpers.sh"

# A ticker document in which OkCoin LTC has not moved: the tray shows the
# neutral state for as long as it runs.
"$TICKERD" --port 0 --seed 7 >"$WORK/gen.out" 2>/dev/null &
GEN=$!
PIDS="$PIDS $GEN"
wait_for 10 grep -q 'listening on' "$WORK/gen.out"
GEN_URL=$(sed -n 's|.*listening on \(http://[^ ]*/\).*|\1|p' "$WORK/gen.out")
curl -s "${GEN_URL}get_user_tickers" | /usr/bin/python3 -c '
import json, sys
doc = json.load(sys.stdin)
for ticker in doc["tickers"]:
    if ticker["exchange_alias"] == "okcoin_ltc":
        ticker["prev_last"] = ticker["last"]
json.dump(doc, sys.stdout)' >"$WORK/neutral.json"
kill "$GEN"

"$TICKERD" --port 0 --fixture "$WORK/neutral.json" >"$WORK/tickerd.out" 2>/dev/null &
PIDS="$PIDS $!"
wait_for 10 grep -q 'listening on' "$WORK/tickerd.out"
URL=$(sed -n 's|.*listening on \(http://[^ ]*/\).*|\1|p' "$WORK/tickerd.out")

dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$WORK/bus" >/dev/null 2>&1 &
PIDS="$PIDS $!"
wait_for 10 test -s "$WORK/bus"

mkdir -p "$OUT"
status=0
for panel in dark:0x262626 light:0xEEEEEE; do
    name=${panel%%:*}
    tint=${panel#*:}
    rm -f "$WORK/display"
    Xvfb -displayfd 3 -screen 0 800x200x24 -nolisten tcp 3>"$WORK/display" 2>/dev/null &
    XVFB=$!
    PIDS="$PIDS $XVFB"
    wait_for 10 test -s "$WORK/display"
    export DISPLAY=":$(cat "$WORK/display")"
    trayer --edge top --align right --widthtype percent --width 100 --height 30 \
        --heighttype pixel --transparent true --alpha 0 --tint "$tint" --SetDockType true \
        --expand false --padding 4 >/dev/null 2>&1 &
    TRAYER=$!
    PIDS="$PIDS $TRAYER"
    wait_for 10 xdotool search --class trayer

    mkdir -p "$WORK/config-$name/Tarvex" "$WORK/runtime-$name"
    chmod 700 "$WORK/runtime-$name"
    printf '{"KTVXDefaultCurrency": "CNY", "KTVXDefaultStatusItemAgent": "okcoin_ltc"}\n' \
        >"$WORK/config-$name/Tarvex/settings.json"
    DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$WORK/bus") XDG_CONFIG_HOME="$WORK/config-$name" \
        XDG_RUNTIME_DIR="$WORK/runtime-$name" TARVEX_BASE_URL="$URL" TARVEX_STATUS_ITEM=tray \
        "$APP" >"$WORK/tarvex-$name.log" 2>&1 &
    TARVEX=$!
    PIDS="$PIDS $TARVEX"
    icon() {
        xdotool search --onlyvisible --class tarvex 2>/dev/null | while read -r window; do
            xdotool getwindowgeometry --shell "$window" 2>/dev/null | tr '\n' ' ' |
                grep -q 'WIDTH=2[0-9] HEIGHT=2[0-9]' && echo "$window" && break
        done | grep .
    }
    wait_for 15 icon || { echo "panel-screenshots.sh: no tray icon on the $name panel" >&2; exit 1; }
    # The first price, then the panel's colour learnt from around the icon.
    sleep 4
    eval "$(xdotool getwindowgeometry --shell "$(icon | head -n 1)")"
    import -window root "$WORK/$name.png"
    convert "$WORK/$name.png" -crop 200x30+600+0 +repage -filter point -resize 400% \
        "$OUT/panel-$name.png"
    printf '%s panel: ' "$name"
    if [ "$name" = dark ]; then
        /usr/bin/python3 "$ROOT/scripts/panel-contrast.py" "$WORK/$name.png" "$X" "$Y" \
            "$WIDTH" "$HEIGHT" 4.5 || status=1
    else
        /usr/bin/python3 "$ROOT/scripts/panel-contrast.py" "$WORK/$name.png" "$X" "$Y" \
            "$WIDTH" "$HEIGHT"
    fi
    kill "$TARVEX" "$TRAYER" "$XVFB"
    wait "$TARVEX" "$TRAYER" "$XVFB" 2>/dev/null || true
done
echo "panel-screenshots.sh: wrote $OUT/panel-dark.png and $OUT/panel-light.png"
exit $status
