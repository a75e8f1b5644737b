#!/bin/sh
# Runs lintian on the packages that `make package` built; any error or
# warning fails. The overrides (packaging/debian/lintian/) travel inside the
# packages; --show-overrides is left out because it makes lintian fail.
set -eu
BUILD_DIR=${1:-build}

set -- "$BUILD_DIR"/tarvex_*.deb "$BUILD_DIR"/tarvex-tickerd_*.deb
for deb in "$@"; do
    if [ ! -f "$deb" ]; then
        echo "package-check: no $deb; run make package first" >&2
        exit 1
    fi
done
lintian --fail-on error,warning --display-info "$@"
echo "package-check: lintian found no error or warning in:" "$@"

# The user units as installed, with their manual page: systemd-analyze verify
# and the service's exposure (scripts/check-units.sh), where systemd-analyze exists.
ROOT=$(mktemp -d)
trap 'rm -rf "$ROOT"' EXIT
for deb in "$@"; do
    dpkg-deb -x "$deb" "$ROOT"
done
# The service names /usr/bin/tarvex-tickerd, which verify wants to find.
UNITS="$ROOT/units"
mkdir -p "$UNITS"
sed "s|/usr/bin/tarvex-tickerd|$ROOT/usr/bin/tarvex-tickerd|" \
    "$ROOT/usr/lib/systemd/user/tarvex-tickerd.service" >"$UNITS/tarvex-tickerd.service"
cp "$ROOT/usr/lib/systemd/user/tarvex-tickerd.socket" "$UNITS/"
"$(dirname "$0")/check-units.sh" "$UNITS" "$ROOT/usr/share/man"
