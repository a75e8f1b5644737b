#!/bin/sh
# Tarvex on the desktops people run, each started headless in a session of its
# own, fed by the bundled ticker server's simulated prices: writes
# <out-dir>/<desktop>.png (the panel with the price, the popover open where the
# desktop lets it open) and prints what each desktop showed.
#
# Usage: scripts/desktop-screenshots.sh <build-dir> [out-dir] [desktop...]
#   out-dir defaults to docs/desktops; the desktops default to the README's
#   pictures: gnome gnome-bare xfce waybar sway xembed polybar.
#
#   gnome           GNOME Shell 43 + the AppIndicator extension, Wayland
#                   (Tarvex started as in the session, DISPLAY and WAYLAND_DISPLAY set)
#   gnome-xwayland  the same, Tarvex forced onto Xwayland (QT_QPA_PLATFORM=xcb)
#   gnome-wayland   the same, Tarvex forced onto Wayland (QT_QPA_PLATFORM=wayland)
#   gnome-bare      GNOME Shell without the extension, Wayland
#   xfce            xfce4-panel's notification area and xfwm4, X11
#   waybar          sway with waybar: its tray and the tarvex-cli custom module
#   waybar-late     sway, Tarvex, then waybar: the small window moving into the tray
#   sway            sway alone, no bar, no Xwayland (Wayland only)
#   weston          weston's desktop shell, Wayland only
#   xembed          trayer (an XEmbed tray) with three markets
#   polybar         polybar's XEmbed tray with three markets
#
# GNOME runs on mutter's headless backend (virtual monitor, virtual input
# devices through the shell's Eval, which a small extension of this script's
# opens for the session only). sway and weston run on their X11 backends
# inside Xvfb: sway takes xdotool's pointer and keys from it; weston keeps its
# pointer where it was, so there the popover is asked for by a second start of
# Tarvex. X11 panels run in Xvfb directly. Each desktop gets its own buses (session,
# and a system bus for GNOME), runtime and settings directories, so nothing of
# the user's session is touched. Missing Debian packages are installed with
# scripts/install-deps.sh; a desktop whose packages cannot be installed is
# skipped with a message naming them.
set -eu

BUILD_DIR=${1:?usage: scripts/desktop-screenshots.sh <build-dir> [out-dir] [desktop...]}
shift
ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT=$ROOT/docs/desktops
if [ $# -gt 0 ]; then
    OUT=$1
    shift
fi
DESKTOPS=${*:-gnome gnome-bare xfce waybar sway xembed polybar}
BUILD_DIR=$(cd "$BUILD_DIR" && pwd)

for dir in "$BUILD_DIR/app" "$BUILD_DIR"; do [ -x "$dir/tarvex" ] && APP="$dir/tarvex" && break; done
for dir in "$BUILD_DIR/cli" "$BUILD_DIR"; do [ -x "$dir/tarvex-cli" ] && CLI="$dir/tarvex-cli" && break; done
for dir in "$BUILD_DIR/tickerd" "$BUILD_DIR"; do
    [ -x "$dir/tarvex-tickerd" ] && TICKERD="$dir/tarvex-tickerd" && break
done
if [ -z "${APP:-}" ] || [ -z "${CLI:-}" ] || [ -z "${TICKERD:-}" ]; then
    echo "desktop-screenshots.sh: build tarvex, tarvex-cli and tarvex-tickerd first ('make build')." >&2
    exit 1
fi

SCREEN_W=1280
SCREEN_H=800
PYTHON=/usr/bin/python3

say() { echo "desktop-screenshots.sh: $*" >&2; }

WORK=$(mktemp -d)
chmod 755 "$WORK" # the sway sessions run as a mapped user
GROUPS_STARTED=""
cleanup() {
    for group in $GROUPS_STARTED; do kill -- "-$group" 2>/dev/null || true; done
    rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

# spawn LOG COMMAND...: starts COMMAND in a process group of its own (so that
# all it starts ends with it), output to LOG; the group's id is in $SPAWNED.
spawn() {
    log=$1
    shift
    setsid "$@" >"$log" 2>&1 &
    SPAWNED=$!
    GROUPS_STARTED="$GROUPS_STARTED $SPAWNED"
}

# stop_groups: ends every process group started so far.
# alive PID: whether the process runs (an ended child of ours that is not
# waited for yet, a zombie, does not).
alive() {
    [ -r "/proc/$1/stat" ] && [ "$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -c1)" != Z ]
}

# stop_groups: ends every process group started so far. Their leaders get 5 s
# (compositors remove their sockets and X lock files then).
stop_groups() {
    for group in $GROUPS_STARTED; do kill -- "-$group" 2>/dev/null || true; done
    tries=0
    for group in $GROUPS_STARTED; do
        while alive "$group" && [ "$tries" -lt 25 ]; do
            tries=$((tries + 1))
            sleep 0.2
        done
        kill -9 -- "-$group" 2>/dev/null || true
        wait "$group" 2>/dev/null || true
    done
    GROUPS_STARTED=""
    if [ -n "${AFTER_STOP:-}" ]; then eval "$AFTER_STOP"; fi
}

# wait_for SECONDS COMMAND...: polls every 0.2 s until COMMAND succeeds.
wait_for() {
    limit=$(($1 * 5))
    shift
    tries=0
    until "$@" >/dev/null 2>&1; do
        tries=$((tries + 1))
        [ "$tries" -gt "$limit" ] && return 1
        sleep 0.2
    done
}

installed() {
    case "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null || true)" in
        *"install ok installed"*) return 0 ;;
        *) return 1 ;;
    esac
}

# need DESKTOP PACKAGE...: installs what is missing; fails (and says what is
# missing) when that does not work.
need() {
    desktop=$1
    shift
    missing=""
    for pkg in "$@"; do installed "$pkg" || missing="$missing $pkg"; done
    [ -z "$missing" ] && return 0
    say "$desktop needs$missing; installing them."
    # shellcheck disable=SC2086 # one word per package
    if "$ROOT/scripts/install-deps.sh" $missing; then
        return 0
    fi
    say "skipping $desktop: could not install$missing (apt-get install$missing)."
    return 1
}

REPORT=$WORK/report
: >"$REPORT"
# note DESKTOP TEXT: a line of the summary printed at the end.
note() { printf '%-15s %s\n' "$1" "$2" >>"$REPORT"; }

# The ticker server, shared by every session: simulated prices. Its group is
# kept apart from the sessions' (each desktop ends its own).
"$ROOT/scripts/install-deps.sh" xvfb xauth xdotool imagemagick curl
spawn "$WORK/tickerd.out" "$TICKERD" --port 0 --seed 7
TICKERD_GROUP=$SPAWNED
GROUPS_STARTED=""
trap 'kill -- "-$TICKERD_GROUP" 2>/dev/null || true; cleanup' EXIT
wait_for 10 grep -q 'listening on' "$WORK/tickerd.out"
URL=$(sed -n 's|.*listening on \(http://[^ ]*/\).*|\1|p' "$WORK/tickerd.out")

# session_dirs NAME: a fresh home, configuration, data and runtime directory,
# exported as the session's XDG variables; settings.json for the tray market.
session_dirs() {
    S=$WORK/$1
    mkdir -p "$S/home" "$S/config/Tarvex" "$S/data" "$S/cache" "$S/run"
    chmod 700 "$S/run"
    export HOME="$S/home" XDG_CONFIG_HOME="$S/config" XDG_DATA_HOME="$S/data" \
        XDG_CACHE_HOME="$S/cache" XDG_RUNTIME_DIR="$S/run"
    unset DISPLAY WAYLAND_DISPLAY XAUTHORITY DBUS_SESSION_BUS_ADDRESS DBUS_SYSTEM_BUS_ADDRESS \
        QT_QPA_PLATFORM XDG_CURRENT_DESKTOP XDG_SESSION_TYPE SWAYSOCK 2>/dev/null || true
    printf '{"KTVXDefaultCurrency": "CNY", "KTVXDefaultStatusItemAgent": "okcoin_ltc"}\n' \
        >"$S/config/Tarvex/settings.json"
}

# three_markets: the tray market and two more beside it.
three_markets() {
    printf '%s\n' '{"KTVXDefaultCurrency": "CNY", "KTVXDefaultStatusItemAgent": "okcoin",' \
        '"KTVXStatusItemExtraAgents": ["okcoin_ltc", "huobi"]}' >"$S/config/Tarvex/settings.json"
}

# four_digits: a tray market with a four-digit price, the widest the small
# window has to fit from its first drawing.
four_digits() {
    printf '{"KTVXDefaultCurrency": "CNY", "KTVXDefaultStatusItemAgent": "okcoin"}\n' \
        >"$S/config/Tarvex/settings.json"
}

# session_bus: a private session bus, started after the XDG variables are set
# so that the services it starts (dconf, xfconfd) keep their files in $S.
session_bus() {
    spawn "$S/bus.log" dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$S/bus"
    wait_for 10 test -s "$S/bus"
    DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$S/bus")
    export DBUS_SESSION_BUS_ADDRESS
}

# xvfb: a virtual X display of the screen's size, exported as DISPLAY.
xvfb() {
    spawn "$S/xvfb.log" Xvfb -displayfd 3 -screen 0 "${SCREEN_W}x${SCREEN_H}x24" -nolisten tcp \
        3>"$S/display"
    wait_for 10 test -s "$S/display"
    DISPLAY=":$(cat "$S/display")"
    export DISPLAY
}

# tarvex VAR=VALUE...: starts Tarvex in the session with these variables.
tarvex() {
    spawn "$S/tarvex.log" env TARVEX_BASE_URL="$URL" "$@" "$APP"
}

# log_summary: the lines Tarvex logged, each once with its count.
log_summary() {
    if [ -s "$S/tarvex.log" ]; then
        sort "$S/tarvex.log" | uniq -c | sed 's/^ */    /' | cut -c1-150
    fi
}

# shrink FILE: keeps a picture under 150 KB (a palette of 256 colours if needed).
shrink() {
    if [ "$(wc -c <"$1")" -gt 150000 ]; then
        convert "$1" -strip -colors 256 "PNG8:$1"
    fi
}

# crop_union IN OUT X Y W H [X Y W H]...: the smallest box holding every rect,
# 6 px wider on each side, kept on the screen.
crop_union() {
    in=$1
    out=$2
    shift 2
    x1=$SCREEN_W y1=$SCREEN_H x2=0 y2=0
    while [ $# -ge 4 ]; do
        [ "$1" -lt "$x1" ] && x1=$1
        [ "$2" -lt "$y1" ] && y1=$2
        [ $(($1 + $3)) -gt "$x2" ] && x2=$(($1 + $3))
        [ $(($2 + $4)) -gt "$y2" ] && y2=$(($2 + $4))
        shift 4
    done
    x1=$((x1 - 6)) y1=$((y1 - 6)) x2=$((x2 + 6)) y2=$((y2 + 6))
    [ "$x1" -lt 0 ] && x1=0
    [ "$y1" -lt 0 ] && y1=0
    [ "$x2" -gt "$SCREEN_W" ] && x2=$SCREEN_W
    [ "$y2" -gt "$SCREEN_H" ] && y2=$SCREEN_H
    convert "$in" -crop "$((x2 - x1))x$((y2 - y1))+$x1+$y1" +repage "$out"
    shrink "$out"
}

# changed_box BEFORE AFTER [TOP [BOTTOM]]: "x y w h" of what differs between
# rows TOP (40 unless given: below the panels) and BOTTOM.
changed_box() {
    top=${3:-40}
    rows=$((${4:-$SCREEN_H} - top))
    [ "$rows" -gt 0 ] || return 1
    box=$(convert "$1" "$2" -compose difference -composite -crop "${SCREEN_W}x$rows+0+$top" \
        +repage -colorspace Gray -threshold 3% -format '%@' info: 2>/dev/null)
    case "$box" in
        0x0* | "") return 1 ;;
    esac
    echo "$box" | awk -F'[x+]' -v top="$top" '{ print $3, $4 + top, $1, $2 }'
}

mkdir -p "$OUT"
. "$ROOT/scripts/desktops/gnome.sh"
. "$ROOT/scripts/desktops/x11.sh"
. "$ROOT/scripts/desktops/wayland.sh"

status=0
for desktop in $DESKTOPS; do
    case "$desktop" in
        gnome | gnome-xwayland | gnome-wayland | gnome-bare | xfce | waybar | waybar-late | sway | \
            weston | xembed | polybar) ;;
        *)
            say "unknown desktop '$desktop'"
            status=1
            continue
            ;;
    esac
    say "$desktop ..."
    # Each desktop in a subshell: its variables and traps stay there.
    if ! (
        trap stop_groups EXIT
        trap 'exit 130' INT
        trap 'exit 143' TERM HUP
        "desktop_$(echo "$desktop" | tr '-' '_')"
        # For a look at a session by hand: its variables, and time.
        if [ -n "${DESKTOP_SHOTS_PAUSE:-}" ]; then
            env >"$WORK/$desktop.env"
            say "$desktop: paused for $DESKTOP_SHOTS_PAUSE s; its variables are in $WORK/$desktop.env"
            sleep "$DESKTOP_SHOTS_PAUSE"
        fi
    ); then
        note "$desktop" "FAILED (see above)"
        status=1
    fi
done

echo
echo "What each desktop showed (pictures in $OUT):"
cat "$REPORT"
exit $status
