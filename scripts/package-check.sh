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
