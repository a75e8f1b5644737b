#!/bin/bash
# Measures tarvex-tickerd under load and under hostile clients, and puts
# another build of it (the one before, say) beside it in the same run.
#
#   bench/measure-server.sh NEW_TICKERD [OLD_TICKERD]
#
# Needs ab (apache2-utils), wrk, curl, python3 and prlimit. Raises its own
# descriptor limit to the hard limit: 1,000 connections need more than the
# usual 1,024.
set -u

HERE=$(cd "$(dirname "$0")" && pwd)
HOSTILE="$HERE/hostile-clients.py"
for tool in ab wrk curl python3 prlimit; do
    command -v "$tool" >/dev/null || { echo "measure-server.sh: $tool is missing (apt-get install apache2-utils wrk curl)" >&2; exit 1; }
done
ulimit -n "$(ulimit -Hn)"
WORK=$(mktemp -d)
SERVER_PID=
trap '[ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null; rm -rf "$WORK"' EXIT

start() { # start BINARY [prlimit args...]: sets SERVER_PID and PORT
    local binary=$1; shift
    "$@" "$binary" --port 0 --seed 1 >"$WORK/out" 2>"$WORK/log" &
    SERVER_PID=$!
    for _ in $(seq 50); do
        PORT=$(sed -n 's/.*listening on http:\/\/127\.0\.0\.1:\([0-9]*\)\/.*/\1/p' "$WORK/out")
        [ -n "$PORT" ] && return 0
        sleep 0.1
    done
    echo "measure-server.sh: $binary did not start" >&2; exit 1
}
stop() { kill "$SERVER_PID" 2>/dev/null; wait "$SERVER_PID" 2>/dev/null; SERVER_PID=; }
rss_kb() { awk '/^VmRSS/ {print $2}' "/proc/$SERVER_PID/status"; }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$SERVER_PID/stat"; }
now_ms() { date +%s%3N; }
cpu_since() { # cpu_since TICKS MS: the server's CPU since then, as a share of one core
    local ms=$(( $(now_ms) - $2 )) cpu=$(( ($(cpu_ticks) - $1) * 10 ))
    echo "$cpu ms CPU in $ms ms ($(( cpu * 100 / ms )) % of a core)"
}
probe() { # a new client's answer and its time
    curl -s -o /dev/null --max-time 10 -H 'Accept-Encoding: gzip, deflate' \
        -w '%{http_code} in %{time_total} s' "http://127.0.0.1:$PORT/get_user_tickers"
}
URL() { echo "http://127.0.0.1:$PORT/get_user_tickers"; }

measure() {
    local name=$1 binary=$2
    echo "=== $name: $binary"

    start "$binary"
    echo "rest: RSS $(rss_kb) kB"
    timeout 120 ab -q -s 10 -n 50000 -c 1000 -H 'Accept-Encoding: gzip, deflate' "$(URL)" \
        >"$WORK/ab" 2>&1
    echo "ab -n 50000 -c 1000 (exit $?): $(grep -E '^(Complete requests|Failed requests|Non-2xx|Requests per second|Time taken)' "$WORK/ab" | tr -s ' ' | paste -sd ';')"
    grep -oE 'Total of [0-9]+ requests completed|apr_[a-z_]*: [^(]*' "$WORK/ab" | paste -sd ';' 
    echo "the server answered $(grep -c ' 200 ' "$WORK/log") requests with 200"
    echo "after ab: RSS $(rss_kb) kB; a new client: $(probe)"
    stop

    start "$binary"
    timeout 60 wrk -t 4 -c 1000 -d 10s -H 'Accept-Encoding: gzip, deflate' "$(URL)" >"$WORK/wrk" 2>&1
    echo "wrk -t 4 -c 1000 -d 10s: $(grep -E 'Requests/sec|requests in|Socket errors|Non-2xx' "$WORK/wrk" | tr -s ' ' | paste -sd ';')"
    echo "after wrk: a new client: $(probe)"
    stop

    for mode in idle slowloris; do
        start "$binary"
        python3 "$HOSTILE" "$mode" "$PORT" 1000 15 >"$WORK/hostile" &
        local hostile=$!
        sleep 3
        local before since; before=$(cpu_ticks); since=$(now_ms)
        echo "1,000 $mode: a new client at 3 s: $(probe)"
        sleep 3
        echo "1,000 $mode: a new client at 6 s: $(probe)"
        sleep 3
        echo "1,000 $mode: a new client at 9 s: $(probe); server since 3 s: $(cpu_since "$before" "$since"); RSS $(rss_kb) kB"
        wait "$hostile"
        cat "$WORK/hostile"
        stop
    done

    start "$binary"
    local rest; rest=$(rss_kb)
    python3 "$HOSTILE" endless "$PORT" 15 >"$WORK/hostile" &
    local hostile=$! peak=$rest
    while kill -0 "$hostile" 2>/dev/null; do
        local now; now=$(rss_kb); [ "$now" -gt "$peak" ] && peak=$now
        sleep 0.5
    done
    cat "$WORK/hostile"
    echo "endless header: RSS at rest $rest kB, peak $peak kB, after $(rss_kb) kB; a new client: $(probe)"
    stop

    # 128 descriptors and 200 idle connections.
    start "$binary" prlimit --nofile=128:128
    python3 "$HOSTILE" idle "$PORT" 200 12 >"$WORK/hostile" &
    hostile=$!
    sleep 2
    local before since; before=$(cpu_ticks); since=$(now_ms)
    echo "128 descriptors, 200 idle: a new client at 2 s: $(probe)"
    sleep 5
    echo "128 descriptors, 200 idle: 5 s later a new client: $(probe); server since 2 s: $(cpu_since "$before" "$since")"
    wait "$hostile"
    cat "$WORK/hostile"
    stop
}

measure new "$1"
[ $# -ge 2 ] && measure old "$2"
exit 0
