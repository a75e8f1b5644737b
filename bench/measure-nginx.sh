#!/bin/bash
# wrk through nginx with deploy/nginx.conf in front of tarvex-tickerd --live
# (stand-in exchanges on loopback): clients that take gzip and clients that do
# not, at the same time, each half of the connections; then the same with
# another nginx configuration beside it (main's, say).
#
#   bench/measure-nginx.sh TICKERD [NGINX_CONF [OTHER_NGINX_CONF]] [SECONDS]
#
# Needs nginx (nginx-light), wrk and python3. Raises its own descriptor limit.
set -u

HERE=$(cd "$(dirname "$0")" && pwd)
TICKERD=$1
CONF=${2:-$HERE/../deploy/nginx.conf}
OTHER=${3:-}
DURATION=${4:-10}
for tool in nginx wrk python3; do
    command -v "$tool" >/dev/null || { echo "measure-nginx.sh: $tool is missing (apt-get install nginx-light wrk)" >&2; exit 1; }
done
ulimit -n "$(ulimit -Hn)"
WORK=$(mktemp -d)
# The live server keeps its price history under XDG_STATE_HOME: a scratch one.
export XDG_STATE_HOME="$WORK/state"
PIDS=()
trap 'for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null; done; rm -rf "$WORK"' EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

. "$HERE/stand-in.sh"
started=0
start_stand_in "$WORK/standin" && started=1
PIDS+=("$STANDIN_PID")
[ "$started" = 1 ] || { echo "measure-nginx.sh: the stand-in did not start" >&2; exit 1; }
"$TICKERD" --live --port 0 "${SOURCES[@]}" >"$WORK/tickerd.out" 2>"$WORK/tickerd.log" &
PIDS+=($!)
for _ in $(seq 50); do
    UPSTREAM=$(sed -n 's/.*listening on http:\/\/127\.0\.0\.1:\([0-9]*\)\/.*/\1/p' "$WORK/tickerd.out")
    [ -n "$UPSTREAM" ] && break
    sleep 0.1
done
sleep 2 # the first poll

measure() { # measure NAME CONF
    local name=$1 conf=$2 dir="$WORK/$1" port
    port=$(free_port)
    mkdir -p "$dir"
    sed -e "s|listen 80;|listen 127.0.0.1:$port;|" -e "s|listen \[::\]:80;||" \
        -e "s|server 127.0.0.1:8642;|server 127.0.0.1:$UPSTREAM;|" \
        -e "s|/var/cache/nginx/tarvex|$dir/cache|" "$conf" >"$dir/tarvex.conf"
    local user=""
    [ "$(id -u)" -eq 0 ] && user="user root;"
    cat >"$dir/nginx.conf" <<CONF
daemon off; $user
worker_processes 2;
pid $dir/nginx.pid;
error_log $dir/error.log warn;
events { worker_connections 4096; }
http {
  access_log off;
  client_body_temp_path $dir/body; proxy_temp_path $dir/proxy;
  fastcgi_temp_path $dir/fastcgi; uwsgi_temp_path $dir/uwsgi; scgi_temp_path $dir/scgi;
  include $dir/tarvex.conf;
}
CONF
    nginx -p "$dir" -c "$dir/nginx.conf" -e "$dir/error.log" &
    local nginx=$!
    PIDS+=($nginx)
    sleep 1
    local url="http://127.0.0.1:$port/get_user_tickers"
    local gz='Accept-Encoding: gzip, deflate'
    curl -s -o /dev/null "$url"; curl -s -o /dev/null -H "$gz" "$url"
    echo "$name ($conf):"
    # One kind alone, 400 connections; then both at once, 200 each.
    wrk -t 4 -c 400 -d "${DURATION}s" --latency "$url" >"$dir/plain-alone" 2>&1
    wrk -t 4 -c 400 -d "${DURATION}s" --latency -H "$gz" "$url" >"$dir/gzip-alone" 2>&1
    report "  alone, wrk -t 4 -c 400 -d ${DURATION}s" "$dir/plain-alone" "$dir/gzip-alone"
    wrk -t 2 -c 200 -d "${DURATION}s" --latency "$url" >"$dir/plain" 2>&1 &
    local plain=$!
    wrk -t 2 -c 200 -d "${DURATION}s" --latency -H "$gz" "$url" >"$dir/gzip" 2>&1
    wait "$plain"
    report "  at the same time, wrk -t 2 -c 200 -d ${DURATION}s each" "$dir/plain" "$dir/gzip"
    kill "$nginx"; wait "$nginx" 2>/dev/null
}

line() { # line FILE: req/s, p50, p99 and any errors of one wrk run
    echo "$(awk '/Requests\/sec/ {print $2}' "$1") req/s, p50 $(awk '$1 == "50%" {print $2}' "$1"), p99 $(awk '$1 == "99%" {print $2}' "$1")$(grep -E 'Non-2xx|Socket errors' "$1" | tr -s ' ' | sed 's/^/, /' | tr -d '\n')"
}

report() { # report TITLE PLAIN GZIP
    local p g
    p=$(awk '/Requests\/sec/ {print $2}' "$2")
    g=$(awk '/Requests\/sec/ {print $2}' "$3")
    echo "$1: plain $(line "$2"); gzip $(line "$3"); plain / gzip $(awk -v p="$p" -v g="$g" 'BEGIN { printf "%.2f", p / g }')"
}

measure new "$CONF"
[ -n "$OTHER" ] && measure other "$OTHER"
echo "requests that reached tarvex-tickerd: $(grep -c ' GET /get_user_tickers ' "$WORK/tickerd.log")"
exit 0
