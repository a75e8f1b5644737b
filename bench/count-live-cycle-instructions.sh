#!/bin/bash
# The instructions one live poll cycle of tarvex-tickerd takes, counted by
# callgrind (valgrind), with the stand-in exchanges as measure-live-cycle.sh
# runs them: a count that the load of a shared machine does not move, beside
# the CPU time measure-live-cycle.sh reads.
#
#   bench/count-live-cycle-instructions.sh TICKERD... [-- SECONDS]
#
# Each server starts under callgrind with counting off, runs 8 s, then counts
# SECONDS (default 30) of one-second cycles; the count is divided by the cycles
# it logged meanwhile. Callgrind's files stay in $OUT (default a temporary
# directory) for callgrind_annotate.
set -u

HERE=$(cd "$(dirname "$0")" && pwd)
BINARIES=()
SECONDS_RUN=30
while [ $# -gt 0 ]; do
    if [ "$1" = "--" ]; then SECONDS_RUN=$2; break; fi
    BINARIES+=("$1"); shift
done
command -v valgrind >/dev/null || { echo "count-live-cycle-instructions.sh: valgrind is missing" >&2; exit 1; }
WORK=$(mktemp -d)
# The live server keeps its price history under XDG_STATE_HOME: a scratch one.
export XDG_STATE_HOME="$WORK/state"
OUT=${OUT:-$WORK}
STANDIN_PID=
SERVER_PID=
trap '[ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null; [ -n "$STANDIN_PID" ] && kill "$STANDIN_PID" 2>/dev/null; [ "$OUT" != "$WORK" ] && rm -rf "$WORK"' EXIT

. "$HERE/stand-in.sh"
start_stand_in "$WORK/standin" /dev/null ||
    { echo "count-live-cycle-instructions.sh: the stand-in did not start" >&2; exit 1; }
cycles() { grep -c ' poll: ' "$WORK/log"; }

index=0
for binary in "${BINARIES[@]}"; do
    index=$((index + 1))
    file="$OUT/callgrind.$index"
    QT_NO_GLIB=1 valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="$file" \
        "$binary" --live --port 0 --poll-interval 1 "${SOURCES[@]}" >"$WORK/out" 2>"$WORK/log" &
    SERVER_PID=$!
    sleep 8
    callgrind_control -i on "$SERVER_PID" >/dev/null 2>&1
    c0=$(cycles)
    sleep "$SECONDS_RUN"
    c1=$(cycles)
    callgrind_control -d "$SERVER_PID" >/dev/null 2>&1
    callgrind_control -i off "$SERVER_PID" >/dev/null 2>&1
    kill "$SERVER_PID"; wait "$SERVER_PID" 2>/dev/null; SERVER_PID=
    dump=$(ls -S "$file"* | head -1)
    total=$(sed -n 's/^summary: //p; s/^totals: //p' "$dump" | head -1)
    count=$((c1 - c0))
    echo "$binary: $count cycles, $(awk -v t="$total" -v c="$count" 'BEGIN { printf "%.0f", t / c }') instructions per cycle ($dump)"
done
