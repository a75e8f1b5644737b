#!/bin/sh
# Checks the systemd user units of tarvex-tickerd with systemd's own tools:
# `systemd-analyze verify --user` finds nothing to say, and the service's
# exposure under `systemd-analyze security --offline=true --user` is at most
# 2.5. Needs no running manager.
#
#   scripts/check-units.sh UNIT_DIR [MAN_DIR]
#
# UNIT_DIR holds tarvex-tickerd.socket and a configured tarvex-tickerd.service
# (its ExecStart must exist); with MAN_DIR (a directory of man1/) the units'
# Documentation= pages are looked up there too.
set -eu
UNITS=$1
MAN=${2:-}

if ! command -v systemd-analyze >/dev/null 2>&1; then
    echo "check-units: no systemd-analyze here; units not checked"
    exit 0
fi
# The offline analysis still wants a runtime directory to name.
RUNTIME=$(mktemp -d)
trap 'rm -rf "$RUNTIME"' EXIT
export XDG_RUNTIME_DIR="$RUNTIME"

if [ -n "$MAN" ]; then
    OUT=$(MANPATH="$MAN" systemd-analyze verify --user \
        "$UNITS/tarvex-tickerd.socket" "$UNITS/tarvex-tickerd.service" 2>&1) || true
else
    OUT=$(systemd-analyze verify --user --man=no \
        "$UNITS/tarvex-tickerd.socket" "$UNITS/tarvex-tickerd.service" 2>&1) || true
fi
if [ -n "$OUT" ]; then
    echo "$OUT"
    echo "check-units: systemd-analyze verify --user is not clean" >&2
    exit 1
fi
echo "check-units: systemd-analyze verify --user: clean"

# --threshold is in tenths: 25 is 2.5.
if ! systemd-analyze security --offline=true --user --threshold=25 --no-pager \
        "$UNITS/tarvex-tickerd.service" >"$RUNTIME/security" 2>&1; then
    cat "$RUNTIME/security"
    echo "check-units: the service is more exposed than 2.5" >&2
    exit 1
fi
grep 'Overall exposure level' "$RUNTIME/security"
