#!/bin/sh
# Measures what a hostile ticker server costs the client in memory: a loopback
# server answers every request with a 200 MB chunked body, as fast as the
# client reads it, and `tarvex-cli table --watch` refreshes against it every
# 5 seconds. Prints the client's peak (VmHWM) and final (VmRSS) resident size,
# beside the same command's against the bundled server (its size at rest).
# Needs python3 for the hostile server.
# Usage: bench/measure-hostile-body.sh [build-dir] [watch-seconds]
set -eu

BUILD_DIR=${1:-build}
WINDOW=${2:-30}
for tool in python3 "$BUILD_DIR/tarvex-cli" "$BUILD_DIR/tarvex-tickerd"; do
    if ! command -v "$tool" >/dev/null; then
        echo "measure-hostile-body.sh: needs $tool (the programs: make build)" >&2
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

cat >"$WORK/hostile.py" <<'EOF'
import socket, sys, threading

BODY = 200 * 1000 * 1000
CHUNK = 64 * 1024
piece = b"%x\r\n" % CHUNK + b"[" * CHUNK + b"\r\n"

def serve(conn):
    try:
        conn.recv(65536)
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                     b"Transfer-Encoding: chunked\r\n\r\n")
        for _ in range(BODY // CHUNK):
            conn.sendall(piece)
        conn.sendall(b"0\r\n\r\n")
    except OSError:
        pass
    finally:
        conn.close()

server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", 0))
server.listen(16)
print(server.getsockname()[1], flush=True)
while True:
    conn, _ = server.accept()
    threading.Thread(target=serve, args=(conn,), daemon=True).start()
EOF

export XDG_CONFIG_HOME="$WORK/config"
mkdir -p "$XDG_CONFIG_HOME/Tarvex"
printf '{"userInterval": 5}\n' >"$XDG_CONFIG_HOME/Tarvex/settings.json"

# Runs `tarvex-cli table --watch` against $1 for the window; prints its memory.
watch_against() {
    "$BUILD_DIR/tarvex-cli" table --watch --base-url "$1" >/dev/null 2>"$WORK/cli.log" &
    cli=$!
    PIDS="$PIDS $cli"
    sleep "$WINDOW"
    peak=$(awk '/^VmHWM/ {print $2}' /proc/"$cli"/status)
    now=$(awk '/^VmRSS/ {print $2}' /proc/"$cli"/status)
    kill "$cli"
    wait "$cli" 2>/dev/null || true
    echo "$2: peak $((peak / 1024)) MB, at the end $((now / 1024)) MB," \
        "$(grep -c 'faild:' "$WORK/cli.log" || true) failed fetches"
}

"$BUILD_DIR/tarvex-tickerd" --port 0 --seed 1 >"$WORK/tickerd.out" 2>/dev/null &
PIDS="$PIDS $!"
until grep -q 'listening on' "$WORK/tickerd.out"; do sleep 0.1; done
watch_against "$(sed -n 's|.*listening on \(http://[^ ]*/\).*|\1|p' "$WORK/tickerd.out")" \
    "bundled server"

python3 "$WORK/hostile.py" >"$WORK/hostile.out" &
PIDS="$PIDS $!"
until [ -s "$WORK/hostile.out" ]; do sleep 0.1; done
watch_against "http://127.0.0.1:$(cat "$WORK/hostile.out")/" "200 MB chunked body"
grep -m 1 'faild:' "$WORK/cli.log" || true
