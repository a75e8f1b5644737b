#!/bin/sh
# Starts the bundled ticker server in the background, then Tarvex against it.
# Usage: scripts/run.sh [--live] [build-dir]
# Simulated prices by default; --live polls the exchanges for real ones (needs
# the internet; HTTPS_PROXY is honoured).
# The server's log goes to <build-dir>/tarvex-tickerd.log.
# TARVEX_TICKERD_PORT picks its port (default 8642, the default base URL's).
set -eu

MODE=""
if [ "${1:-}" = "--live" ]; then
    MODE="--live"
    shift
fi
BUILD_DIR=${1:-build}
TICKERD="$BUILD_DIR/tarvex-tickerd"
CLI="$BUILD_DIR/tarvex-cli"
APP="$BUILD_DIR/tarvex"
LOG="$BUILD_DIR/tarvex-tickerd.log"

for program in "$TICKERD" "$CLI" "$APP"; do
    if [ ! -x "$program" ]; then
        echo "run.sh: $program is not built; run 'make build' first." >&2
        exit 1
    fi
done

BANNER=$(mktemp)
TICKERD_PID=""
cleanup() {
    if [ -n "$TICKERD_PID" ]; then
        kill "$TICKERD_PID" 2>/dev/null || true
        wait "$TICKERD_PID" 2>/dev/null || true
    fi
    rm -f "$BANNER"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

# Starts the server on port $1 and waits for the line that says it listens.
# Fails if the server exits first (the port is taken, say).
start_tickerd() {
    : >"$BANNER"
    "$TICKERD" $MODE --port "$1" >"$BANNER" 2>>"$LOG" &
    TICKERD_PID=$!
    tries=0
    while ! grep -q 'listening on' "$BANNER"; do
        if ! kill -0 "$TICKERD_PID" 2>/dev/null; then
            wait "$TICKERD_PID" 2>/dev/null || true
            TICKERD_PID=""
            return 1
        fi
        tries=$((tries + 1))
        if [ "$tries" -gt 100 ]; then
            echo "run.sh: tarvex-tickerd did not start within 10 s (see $LOG)." >&2
            exit 1
        fi
        sleep 0.1
    done
}

: >"$LOG"
if [ -n "${TARVEX_TICKERD_PORT:-}" ]; then
    if ! start_tickerd "$TARVEX_TICKERD_PORT"; then
        echo "run.sh: tarvex-tickerd could not listen on port $TARVEX_TICKERD_PORT (see $LOG)." >&2
        exit 1
    fi
elif ! start_tickerd 8642; then
    echo "run.sh: port 8642 is taken; using a free port instead." >&2
    if ! start_tickerd 0; then
        echo "run.sh: tarvex-tickerd could not start (see $LOG)." >&2
        exit 1
    fi
fi

URL=$(sed -n 's|.*listening on \(http://[^ ]*/\).*|\1|p' "$BANNER" | head -n 1)
echo "run.sh: ticker server at $URL (log: $LOG)" >&2
if [ -n "$MODE" ]; then
    echo "run.sh: live prices; each poll of the exchanges is a line in $LOG." >&2
fi
export TARVEX_BASE_URL="$URL"

has_display() {
    [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]
}

if has_display; then
    "$APP"
else
    echo "run.sh: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); showing the prices in this terminal instead (Ctrl-C ends)." >&2
    "$CLI" table --watch --alerts
fi
