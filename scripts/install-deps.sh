#!/bin/sh
# Installs the Debian packages that building, running and testing Tarvex need,
# and only those that are missing. Safe to run again and again.
#
# The tests start an nginx of their own on a loopback port. nginx-light's
# packages would also enable the system's nginx.service and start it on port
# 80; when this script is the one that brings that service in, it is never
# started and is left disabled, so the machine's services stay as they were.
set -eu

PACKAGES="
cmake
ninja-build
g++
pkg-config
python3
zlib1g-dev
libdeflate-dev
libsimdjson-dev
libcurl4-openssl-dev
libdbus-1-dev
libxcb1-dev
qt6-base-dev
qt6-base-dev-tools
libmicrohttpd-dev
libsqlite3-dev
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
systemd
curl
"
[ $# -gt 0 ] && PACKAGES="$PACKAGES $*"

# The package that ships nginx.service, whichever nginx flavour pulls it in.
NGINX_UNIT_PACKAGE="nginx-common"
POLICY=/usr/sbin/policy-rc.d
# Where an existing policy-rc.d waits while ours stands in; its name says whose it is.
POLICY_SAVED=/usr/sbin/policy-rc.d.tarvex-saved
POLICY_MARK="written by Tarvex's scripts/install-deps.sh"

installed() {
    case "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null || true)" in
        *"install ok installed"*) return 0 ;;
        *) return 1 ;;
    esac
}

missing=""
for pkg in $PACKAGES; do
    installed "$pkg" || missing="$missing $pkg"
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

apt_install() {
    # A fresh machine may have no package lists yet.
    if ! $SUDO apt-get install -y --no-install-recommends "$@"; then
        $SUDO apt-get update
        $SUDO apt-get install -y --no-install-recommends "$@"
    fi
}

# While it is in place, policy-rc.d answers 101 ("not allowed") to every
# start a package's scripts ask for (invoke-rc.d, deb-systemd-invoke): the
# means Debian gives for installing without starting services. An existing
# policy-rc.d is moved aside and put back unchanged.
hold_services() {
    release_services # what a run cut short may have left
    if [ -e "$POLICY_SAVED" ] || [ -L "$POLICY_SAVED" ]; then
        echo "$POLICY_SAVED is left from an earlier run; put it back as $POLICY or remove it." >&2
        exit 1
    fi
    if [ -e "$POLICY" ] || [ -L "$POLICY" ]; then
        $SUDO mv "$POLICY" "$POLICY_SAVED"
    fi
    printf '#!/bin/sh\n# %s, for the length of one apt-get run.\nexit 101\n' "$POLICY_MARK" |
        $SUDO tee "$POLICY" >/dev/null
    $SUDO chmod 755 "$POLICY"
}

release_services() {
    if [ -f "$POLICY" ] && [ ! -L "$POLICY" ] && grep -qsF "$POLICY_MARK" "$POLICY"; then
        $SUDO rm -f "$POLICY"
    fi
    if { [ -e "$POLICY_SAVED" ] || [ -L "$POLICY_SAVED" ]; } &&
        ! { [ -e "$POLICY" ] || [ -L "$POLICY" ]; }; then
        $SUDO mv "$POLICY_SAVED" "$POLICY"
    fi
}

# The unit this script brought: disabled (its wants link and its SysV links),
# and stopped should anything have started it. systemctl disables without a
# running systemd too (a chroot); without systemd at all, update-rc.d does.
disable_nginx() {
    failed=0
    if command -v systemctl >/dev/null 2>&1; then
        now=""
        [ -d /run/systemd/system ] && now="--now"
        $SUDO systemctl disable $now --quiet nginx.service || failed=1
    elif [ -x /etc/init.d/nginx ] && command -v update-rc.d >/dev/null 2>&1; then
        $SUDO update-rc.d nginx disable || failed=1
    fi
    if [ "$failed" -ne 0 ]; then
        echo "Could not disable the system's nginx; run: sudo systemctl disable --now nginx" >&2
    fi
}

settle_nginx() {
    release_services
    # A machine that had nginx before keeps it as its owner set it up.
    if [ "$unit_was_there" -eq 0 ] && installed "$NGINX_UNIT_PACKAGE"; then
        disable_nginx
    fi
}

others=""
nginx=""
for pkg in $missing; do
    case "$pkg" in
        nginx-light) nginx="$pkg" ;;
        *) others="$others $pkg" ;;
    esac
done

if [ -n "$others" ]; then
    # shellcheck disable=SC2086 # one word per package
    apt_install $others
fi

if [ -n "$nginx" ]; then
    unit_was_there=0
    installed "$NGINX_UNIT_PACKAGE" && unit_was_there=1
    # Also when the run is cut short: the policy goes back, the unit is disabled.
    trap settle_nginx EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    trap 'exit 129' HUP
    hold_services
    apt_install "$nginx"
fi
