#!/bin/sh
# Checks what each program links directly (its ELF NEEDED entries), where a
# floor could leak: the tray program takes no HTTP server (libmicrohttpd is
# the ticker server's), the headless command no widgets, no Qt D-Bus and no
# HTTP server, and the ticker server, on the core alone, no Qt Gui, D-Bus or
# widgets; all three fetch through libcurl and link simdjson (the tray and the
# headless command read the ticker document with it, the ticker server the
# exchanges' replies).
# (On Debian 12 libQt6Gui itself needs libQt6DBus, so `ldd` lists it under any
# Gui program; what we link is what we control.)
# Usage: check-linkage.sh TARVEX TARVEX_CLI TARVEX_TICKERD
set -eu
status=0
needed() {
    readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'
}
check() {
    program=$1
    shift
    for forbidden in "$@"; do
        if needed "$program" | grep -q "^$forbidden"; then
            echo "$(basename "$program") links $forbidden"
            status=1
        fi
    done
}
require() {
    program=$1
    shift
    for wanted in "$@"; do
        if ! needed "$program" | grep -q "^$wanted"; then
            echo "$(basename "$program") does not link $wanted"
            status=1
        fi
    done
}
check "$1" libmicrohttpd libQt6HttpServer libQt6WebSockets
check "$2" libQt6Widgets libQt6DBus libmicrohttpd libQt6HttpServer libQt6WebSockets
check "$3" libQt6Gui libQt6DBus libQt6Widgets
for program in "$1" "$2" "$3"; do
    require "$program" libcurl libsimdjson
done
exit $status
