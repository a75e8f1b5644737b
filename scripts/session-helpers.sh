# shellcheck shell=sh
# Sourced by the screenshot scripts, after `set -eu`: a scratch directory
# ($WORK) and the processes started into it ($PIDS, each appended as
# `PIDS="$PIDS $!"`), both gone when the script ends however it ends, and
# wait_for.

WORK=$(mktemp -d)
PIDS=""
cleanup() {
    for pid in $PIDS; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in $PIDS; do
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

# wait_for SECONDS COMMAND...: polls every 0.1 s until COMMAND succeeds.
wait_for() {
    limit=$(($1 * 10))
    shift
    tries=0
    until "$@" >/dev/null 2>&1; do
        tries=$((tries + 1))
        if [ "$tries" -gt "$limit" ]; then
            return 1
        fi
        sleep 0.1
    done
}
