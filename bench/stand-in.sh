# shellcheck shell=bash
# Sourced by the live benchmarks (HERE: this folder).
#
# start_stand_in OUT [ERR]: starts the stand-in exchanges
# (stand-in-exchanges.py), which write their port to OUT (their errors to ERR,
# default standard error), and waits up to 5 s for it. Sets STANDIN_PID,
# STANDIN_PORT and SOURCES, the live server's --source options sending every
# exchange and the rate there; returns 1 where no port came.
start_stand_in() {
    python3 "$HERE/stand-in-exchanges.py" >"$1" 2>"${2:-/dev/stderr}" &
    # shellcheck disable=SC2034 # read by the callers
    STANDIN_PID=$!
    STANDIN_PORT=
    for _ in $(seq 50); do
        STANDIN_PORT=$(head -1 "$1")
        [ -n "$STANDIN_PORT" ] && break
        sleep 0.1
    done
    [ -n "$STANDIN_PORT" ] || return 1
    SOURCES=()
    for name in bitstamp okx htx gate kraken coinbase binance rates; do
        SOURCES+=(--source "$name=http://127.0.0.1:$STANDIN_PORT")
    done
}
