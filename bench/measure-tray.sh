#!/bin/sh
# The tray program measured from outside, side by side in one session with
# its peers: a previous build of Tarvex, the floor (a Qt program that only
# shows a tray icon, bench/peers/FloorTray.cpp), the floor of a refresh (the
# least a Qt tray program does to poll and show the price,
# bench/peers/FloorPollTray.cpp) and a Python script that polls the same
# server (bench/peers/python-tray.py). All under Xvfb with trayer
# as a dark XEmbed tray, fed by the bundled ticker server, interval 5 s.
#
# Usage: bench/measure-tray.sh <build-dir> [old-build-dir] [growth-refreshes]
#   old-build-dir     another build of Tarvex to measure the same way
#   growth-refreshes  also run each Tarvex for this many refreshes on a clock
#                     100 times faster (libfaketime) and report the growth
# Env: WINDOW (seconds of the CPU window, default 60), RUNS (starts, default 3),
#      ONLY=growth (only the growth run, of the old build when one is given),
#      ONLY=cpu (only Tarvex, the old build and the Python script),
#      ONLY=profile (perf record of this build over the window, to PERF_DATA).
#
# For each program: start to first drawn price (first-price-probe.py watches
# the tray slot), resident memory and its anonymous part after the first
# refresh, CPU per refresh (perf stat task-clock over the window, all threads,
# divided by the requests the server saw), and for Tarvex the same in window
# mode (no tray).
set -eu

NEW=${1:?usage: bench/measure-tray.sh <build-dir> [old-build-dir] [growth-refreshes]}
OLD=${2:-}
GROWTH=${3:-0}
WINDOW=${WINDOW:-60}
RUNS=${RUNS:-3}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
PY=/usr/bin/python3
FAKETIME_LIB=/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1

# program BUILD NAME: the built program, wherever this layout puts it.
program() {
    for p in "$1/app/$2" "$1/tickerd/$2" "$1/bench/$2" "$1/$2"; do
        [ -x "$p" ] && { echo "$p"; return 0; }
    done
    echo "measure-tray.sh: no $2 in $1 (build it first)" >&2
    exit 1
}
TARVEX=$(program "$NEW" tarvex)
TICKERD=$(program "$NEW" tarvex-tickerd)
FLOOR=$(program "$NEW" tarvex-floor-tray)
FLOOR_POLL=$(program "$NEW" tarvex-floor-poll-tray)
OLD_TARVEX=""
[ -n "$OLD" ] && OLD_TARVEX=$(program "$OLD" tarvex)

"$ROOT/scripts/install-deps.sh" xvfb xauth trayer python3-pyqt6 linux-perf libfaketime

WORK=$(mktemp -d)
PIDS=""
cleanup() {
    for pid in $PIDS; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$WORK/display" 2>/dev/null &
PIDS="$PIDS $!"
until [ -s "$WORK/display" ]; do sleep 0.1; done
export DISPLAY=":$(cat "$WORK/display")"
trayer --edge top --align right --widthtype request --height 24 --transparent true --alpha 0 \
    --tint 0x262626 >/dev/null 2>&1 &
PIDS="$PIDS $!"
sleep 1
# The tray's slot: trayer grows leftwards from the right edge of the screen.
SLOT="1232 0 48 24"

"$TICKERD" --port 0 --seed 1 >"$WORK/tickerd.out" 2>"$WORK/tickerd.log" &
PIDS="$PIDS $!"
until grep -q 'listening on' "$WORK/tickerd.out"; do sleep 0.1; done
URL=$(sed -n 's|.*listening on \(http://[^ ]*/\).*|\1|p' "$WORK/tickerd.out")

# A private bus with no status notifier watcher: the XEmbed tray it is.
dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$WORK/bus" >/dev/null 2>&1 &
PIDS="$PIDS $!"
until [ -s "$WORK/bus" ]; do sleep 0.1; done

export DBUS_SESSION_BUS_ADDRESS="$(head -n 1 "$WORK/bus")" TARVEX_BASE_URL="$URL"
export XDG_CONFIG_HOME="$WORK/config" XDG_RUNTIME_DIR="$WORK/runtime"
mkdir -p "$XDG_CONFIG_HOME/Tarvex" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

requests() { grep -c 'GET /get_user_tickers' "$WORK/tickerd.log" || true; }
settings() {
    printf '{"KTVXDefaultCurrency": "CNY", "KTVXDefaultStatusItemAgent": "okcoin_ltc", "userInterval": 5}\n' \
        >"$XDG_CONFIG_HOME/Tarvex/settings.json"
}
# Resident memory, and its anonymous part: the program's own heap and data.
# (USS is left out: it counts a library as private whenever no other process
# happens to map it, so it changes with what else runs.)
memory() {
    rss=$(awk '/^VmRSS/ {print $2}' "/proc/$1/status")
    anon=$(awk '/^RssAnon/ {print $2}' "/proc/$1/status")
    echo "$(echo "scale=1; $rss / 1024" | bc) MB (anonymous $(echo "scale=1; $anon / 1024" | bc) MB)"
}
# CPU milliseconds of all threads of $1 over $2 seconds.
cpu_ms() {
    perf stat -x, -e task-clock -p "$1" -- sleep "$2" 2>&1 | awk -F, '/task-clock/ {printf "%.1f", $1}'
}
stop() {
    kill "$1" 2>/dev/null || true
    while kill -0 "$1" 2>/dev/null; do sleep 0.1; done
}

# measure NAME COMMAND...: one line of the table.
measure() {
    name=$1
    shift
    starts=""
    pid=""
    run=1
    while [ "$run" -le "$RUNS" ]; do
        [ -n "$pid" ] && stop "$pid"
        settings
        out=$(TARVEX_STATUS_ITEM=tray "$PY" "$ROOT/bench/peers/first-price-probe.py" $SLOT -- "$@")
        pid=${out% *}
        PIDS="$PIDS $pid"
        starts="$starts ${out#* }"
        run=$((run + 1))
    done
    sleep 3
    mem=$(memory "$pid")
    before=$(requests)
    cpu=$(cpu_ms "$pid" "$WINDOW")
    refreshes=$(($(requests) - before))
    if [ "$refreshes" -gt 0 ]; then
        per=$(echo "scale=2; $cpu / $refreshes" | bc)" ms ($refreshes refreshes, $cpu ms)"
    else
        per="no refreshes ($cpu ms over ${WINDOW}s)"
    fi
    stop "$pid"
    echo "$name | start to first drawn price:$starts ms | memory after first refresh: $mem | CPU per refresh: $per"
}

# window_cpu NAME TARVEX: CPU per refresh with the floating window as the item.
window_cpu() {
    settings
    TARVEX_STATUS_ITEM=window "$2" >/dev/null 2>&1 &
    pid=$!
    PIDS="$PIDS $pid"
    sleep 3
    before=$(requests)
    cpu=$(cpu_ms "$pid" "$WINDOW")
    refreshes=$(($(requests) - before))
    echo "$1 window mode | CPU per refresh: $(echo "scale=2; $cpu / $refreshes" | bc) ms ($refreshes refreshes)"
    stop "$pid"
}

# growth NAME TARVEX: bytes per refresh over GROWTH refreshes at 100x speed,
# from the 10th refresh and from the 1,000th (when the heap has settled).
growth() {
    settings
    FAKETIME="+0 x100" LD_PRELOAD="$FAKETIME_LIB" TARVEX_STATUS_ITEM=tray "$2" >/dev/null 2>&1 &
    pid=$!
    PIDS="$PIDS $pid"
    start=$(requests)
    line=""
    for mark in 10 100 $(seq 1000 1000 "$GROWTH"); do
        while [ $(($(requests) - start)) -lt "$mark" ]; do sleep 0.05; done
        rss=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status")
        [ "$mark" -eq 10 ] && rss10=$rss
        [ "$mark" -eq 1000 ] && rss1000=$rss
        line="$line $mark:${rss}kB"
    done
    from10=$(echo "scale=0; ($rss - $rss10) * 1024 / ($mark - 10)" | bc)
    from1000=$(echo "scale=0; ($rss - $rss1000) * 1024 / ($mark - 1000)" | bc)
    echo "$1 growth | $from10 bytes per refresh from the 10th to the ${mark}th refresh," \
        "$from1000 from the 1,000th | RSS at:$line"
    stop "$pid"
}

echo "Xvfb $DISPLAY, trayer, tarvex-tickerd $URL, interval 5 s, CPU window ${WINDOW}s"
if [ "${ONLY:-}" = profile ]; then
    # Where a refresh of the running program goes: perf record over the window.
    settings
    TARVEX_STATUS_ITEM=tray "$TARVEX" >/dev/null 2>&1 &
    pid=$!
    PIDS="$PIDS $pid"
    sleep 3
    before=$(requests)
    perf record -q -F 20000 --call-graph dwarf,16384 -o "${PERF_DATA:-perf.data}" -p "$pid" -- sleep "$WINDOW"
    echo "profile | $(($(requests) - before)) refreshes in ${PERF_DATA:-perf.data}"
    stop "$pid"
    exit 0
fi
if [ "${ONLY:-}" = cpu ]; then
    measure "Tarvex $(git -C "$ROOT" rev-parse --short HEAD)" "$TARVEX"
    [ -n "$OLD_TARVEX" ] && measure "Tarvex (old build)" "$OLD_TARVEX"
    measure "floor (polling)" "$FLOOR_POLL"
    measure "Python script" "$PY" "$ROOT/bench/peers/python-tray.py"
    exit 0
fi
if [ "${ONLY:-}" = growth ]; then
    growth "Tarvex" "${OLD_TARVEX:-$TARVEX}"
    exit 0
fi
measure "Tarvex $(git -C "$ROOT" rev-parse --short HEAD)" "$TARVEX"
[ -n "$OLD_TARVEX" ] && measure "Tarvex (old build)" "$OLD_TARVEX"
measure "floor (icon)" "$FLOOR"
measure "floor (\"￥149\" drawn)" "$FLOOR" --text
measure "floor (polling)" "$FLOOR_POLL"
measure "Python script" "$PY" "$ROOT/bench/peers/python-tray.py"
window_cpu "Tarvex" "$TARVEX"
[ -n "$OLD_TARVEX" ] && window_cpu "Tarvex (old build)" "$OLD_TARVEX"
if [ "$GROWTH" -gt 0 ]; then
    growth "Tarvex" "$TARVEX"
    [ -n "$OLD_TARVEX" ] && growth "Tarvex (old build)" "$OLD_TARVEX"
fi
