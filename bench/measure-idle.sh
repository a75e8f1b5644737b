#!/bin/sh
# Measures the tray program at rest: resident memory, and wake-ups and CPU
# time over a window with no refresh in it; then whether refreshes reuse the
# HTTP connection. Needs Xvfb; uses trayer for a tray when it is installed.
# Usage: bench/measure-idle.sh [build-dir] [window-seconds]
set -eu

BUILD_DIR=${1:-build}
WINDOW=${2:-60}
# The programs sit at the top of the build; some builds had them in app/ and tickerd/.
for dir in "$BUILD_DIR/app" "$BUILD_DIR"; do [ -x "$dir/tarvex" ] && TARVEX_BIN="$dir/tarvex" && break; done
for dir in "$BUILD_DIR/tickerd" "$BUILD_DIR"; do
    [ -x "$dir/tarvex-tickerd" ] && TICKERD_BIN="$dir/tarvex-tickerd" && break
done
for tool in Xvfb ss "${TARVEX_BIN:-tarvex}" "${TICKERD_BIN:-tarvex-tickerd}"; do
    if ! command -v "$tool" >/dev/null; then
        echo "measure-idle.sh: needs $tool (Xvfb: apt-get install xvfb; ss: iproute2;" \
            "the programs: make build)" >&2
        exit 1
    fi
done
WORK=$(mktemp -d)
PIDS=""
cleanup() {
    for pid in $PIDS; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$WORK"
}
trap cleanup EXIT INT TERM

"$TICKERD_BIN" --port 0 --seed 1 >"$WORK/tickerd.out" 2>"$WORK/tickerd.log" &
PIDS="$PIDS $!"
TICKERD=$!
until grep -q 'listening on' "$WORK/tickerd.out"; do
    kill -0 "$TICKERD" 2>/dev/null || { echo "measure-idle.sh: tarvex-tickerd did not start" >&2; exit 1; }
    sleep 0.1
done
URL=$(sed -n 's|.*listening on \(http://[^ ]*/\).*|\1|p' "$WORK/tickerd.out")

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$WORK/display" 2>/dev/null &
XVFB=$!
PIDS="$PIDS $XVFB"
until [ -s "$WORK/display" ]; do
    kill -0 "$XVFB" 2>/dev/null || { echo "measure-idle.sh: Xvfb did not start" >&2; exit 1; }
    sleep 0.1
done
export DISPLAY=":$(cat "$WORK/display")"
if command -v trayer >/dev/null; then
    trayer --edge top --align right --widthtype request --height 24 >/dev/null 2>&1 &
    PIDS="$PIDS $!"
    sleep 1
fi

export XDG_CONFIG_HOME="$WORK/config" XDG_RUNTIME_DIR="$WORK/runtime" TARVEX_BASE_URL="$URL"
mkdir -p "$XDG_CONFIG_HOME/Tarvex" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# Thread-wise sums of /proc context switches, and utime + stime in ticks.
sample() {
    v=0
    n=0
    for task in /proc/"$1"/task/*; do
        v=$((v + $(awk '/^voluntary_ctxt_switches/ {print $2}' "$task/status")))
        n=$((n + $(awk '/^nonvoluntary_ctxt_switches/ {print $2}' "$task/status")))
    done
    echo "$v $n $(awk '{print $14 + $15}' /proc/"$1"/stat)"
}

run_tarvex() {
    printf '{"KTVXDefaultStatusItemAgent": "okcoin_ltc", "userInterval": %s}\n' "$1" \
        >"$XDG_CONFIG_HOME/Tarvex/settings.json"
    "$TARVEX_BIN" >"$WORK/tarvex.log" 2>&1 &
    TARVEX=$!
    PIDS="$PIDS $TARVEX"
}

# 1. At rest: an interval longer than the window, measured after the first refresh.
run_tarvex $((WINDOW * 3))
sleep 5
set -- $(sample "$TARVEX")
sleep "$WINDOW"
set -- "$@" $(sample "$TARVEX")
echo "at rest over ${WINDOW}s: $(( $4 - $1 )) voluntary and $(( $5 - $2 )) involuntary" \
    "context switches, $(( ($6 - $3) * 10 )) ms CPU"
grep -E 'VmRSS|VmHWM' /proc/"$TARVEX"/status
kill "$TARVEX"
wait "$TARVEX" 2>/dev/null || true

# 2. Refreshing every 5 s: the local port of the connection to the server.
run_tarvex 5
sleep 1
PORT=$(echo "$URL" | sed 's|.*:\([0-9]*\)/$|\1|')
for i in 1 2 3 4; do
    ss -tnp 2>/dev/null | awk -v pid="pid=$TARVEX," -v peer="127.0.0.1:$PORT" \
        'index($0, pid) && $5 == peer {print "connection from " $4}'
    sleep 5
done
echo "requests served: $(grep -c 'GET /get_user_tickers' "$WORK/tickerd.log")"
