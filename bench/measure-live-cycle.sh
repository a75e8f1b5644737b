#!/bin/bash
# The CPU one live poll cycle costs tarvex-tickerd, with stand-in exchanges
# on loopback (bench/stand-in-exchanges.py: the recorded replies, keep-alive),
# for one build and, in the same run, another beside it.
#
#   bench/measure-live-cycle.sh NEW_TICKERD [OLD_TICKERD] [SECONDS]
#
# Each server polls every second for SECONDS (default 60) after its first
# cycle, with no client, ROUNDS times (default 3), the two builds taking turns;
# then the median of the rounds. Its CPU is read from the scheduler's own
# count of every thread (/proc/PID/task/*/schedstat, nanoseconds), and checked
# against the coarser utime + stime of /proc/PID/stat.
#
# PEERS="PROGRAM..." measures more programs in the same rounds, each given the
# server's command line: bench/peers/FloorLivePoll.cpp (build/bench/
# tarvex-floor-live-poll: the requests alone on libcurl; named ...-socket: on
# plain sockets) is the floor of a cycle.
set -u

HERE=$(cd "$(dirname "$0")" && pwd)
NEW=$1
OLD=${2:-}
SECONDS_RUN=${3:-60}
ROUNDS=${ROUNDS:-3}
WORK=$(mktemp -d)
# The live server keeps its price history under XDG_STATE_HOME: a scratch one.
export XDG_STATE_HOME="$WORK/state"
STANDIN_PID=
SERVER_PID=
trap '[ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null; [ -n "$STANDIN_PID" ] && kill "$STANDIN_PID" 2>/dev/null; rm -rf "$WORK"' EXIT

. "$HERE/stand-in.sh"
start_stand_in "$WORK/standin" ||
    { echo "measure-live-cycle.sh: the stand-in did not start" >&2; exit 1; }

cpu_ns() { # every thread of the server, on CPU so far
    cat /proc/"$SERVER_PID"/task/*/schedstat 2>/dev/null | awk '{ sum += $1 } END { print sum }'
}
cpu_ticks() { awk '{print $14 + $15}' "/proc/$SERVER_PID/stat"; }
cycles() { grep -c ' poll: ' "$WORK/log"; }

measure() {
    local name=$1 binary=$2
    "$binary" --live --port 0 --poll-interval 1 "${SOURCES[@]}" >"$WORK/out" 2>"$WORK/log" &
    SERVER_PID=$!
    for _ in $(seq 100); do
        [ "$(cycles)" -ge 2 ] && break
        sleep 0.1
    done
    local c0 n0 t0 tasks0
    c0=$(cycles); n0=$(cpu_ns); t0=$(cpu_ticks); tasks0=$(ls /proc/"$SERVER_PID"/task | wc -l)
    sleep "$SECONDS_RUN"
    local c1 n1 t1 tasks1
    c1=$(cycles); n1=$(cpu_ns); t1=$(cpu_ticks); tasks1=$(ls /proc/"$SERVER_PID"/task | wc -l)
    kill "$SERVER_PID"; wait "$SERVER_PID" 2>/dev/null; SERVER_PID=
    local count=$((c1 - c0))
    local per
    per=$(awk -v ns=$((n1 - n0)) -v c="$count" 'BEGIN { printf "%.3f", ns / c / 1e6 }')
    echo "$per" >>"$WORK/$name.rounds"
    echo "$name ($binary): $count cycles in ${SECONDS_RUN} s; $per ms CPU per cycle" \
        "(utime+stime: $(( (t1 - t0) * 10 )) ms in all; threads $tasks0 then $tasks1)"
    grep ' poll: ' "$WORK/log" | tail -1 | cut -c1-200
}

median() { sort -n "$WORK/$1.rounds" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

read -r -a PEER_LIST <<<"${PEERS:-}"
for round in $(seq "$ROUNDS"); do
    measure new "$NEW"
    [ -n "$OLD" ] && measure old "$OLD"
    for index in "${!PEER_LIST[@]}"; do
        measure "peer$index" "${PEER_LIST[$index]}"
    done
done
echo "median of $ROUNDS rounds: new $(median new) ms CPU per cycle$([ -n "$OLD" ] && echo ", old $(median old) ms")"
for index in "${!PEER_LIST[@]}"; do
    echo "  ${PEER_LIST[$index]}: $(median "peer$index") ms"
done
exit 0
