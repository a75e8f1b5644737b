#!/bin/sh
# Installs the Debian packages that building, running and testing Tarvex need,
# and only those that are missing. Safe to run again and again.
set -eu

PACKAGES="
cmake
ninja-build
g++
pkg-config
python3
zlib1g-dev
libcurl4-openssl-dev
libdbus-1-dev
libxcb1-dev
qt6-base-dev
qt6-base-dev-tools
libmicrohttpd-dev
qt6-tools-dev
qt6-l10n-tools
qt6-translations-l10n
qt6-wayland
libbenchmark-dev
dbus
dbus-bin
at-spi2-core
xvfb
fonts-wqy-microhei
appstream
desktop-file-utils
nginx-light
curl
"
[ $# -gt 0 ] && PACKAGES="$PACKAGES $*"

missing=""
for pkg in $PACKAGES; do
    status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
    case "$status" in
        *"install ok installed"*) ;;
        *) missing="$missing $pkg" ;;
    esac
done

[ -z "$missing" ] && exit 0

echo "Installing:$missing"
if [ "$(id -u)" -eq 0 ]; then
    SUDO=""
elif command -v sudo >/dev/null 2>&1; then
    SUDO="sudo"
else
    echo "Missing packages:$missing; install them as root (apt-get install$missing)." >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
# A fresh machine may have no package lists yet.
if ! $SUDO apt-get install -y --no-install-recommends $missing; then
    $SUDO apt-get update
    $SUDO apt-get install -y --no-install-recommends $missing
fi
