#!/bin/sh
# Checks what each program links directly (its ELF NEEDED entries), where a
# floor could leak: the tray program takes no HTTP server (libmicrohttpd is
# the ticker server's), the headless command no widgets, no Qt D-Bus and no
# HTTP server, and the ticker server, on the core alone, no Qt Gui, D-Bus or
# widgets. (On Debian 12 libQt6Gui itself needs libQt6DBus, so `ldd` lists
# it under any Gui program; what we link is what we control.)
# Usage: check-linkage.sh TARVEX TARVEX_CLI TARVEX_TICKERD
set -eu
status=0
check() {
    program=$1
    shift
    needed=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
    for forbidden in "$@"; do
        if printf '%s\n' "$needed" | grep -q "^$forbidden"; then
            echo "$(basename "$program") links $forbidden"
            status=1
        fi
    done
}
check "$1" libmicrohttpd libQt6HttpServer libQt6WebSockets
check "$2" libQt6Widgets libQt6DBus libmicrohttpd libQt6HttpServer libQt6WebSockets
check "$3" libQt6Gui libQt6DBus libQt6Widgets
exit $status
