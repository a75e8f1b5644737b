# Wayland compositors for desktop-screenshots.sh (sourced; uses its helpers):
# sway (alone, and with waybar) and weston, each on its X11 backend inside
# Xvfb so that xdotool's pointer and keys reach it as a user's would.
# shellcheck disable=SC2046 # "set -- $(...)" splits a geometry into its numbers

# sway refuses to run as root; in a user namespace in which root is uid 1000
# it runs (and nothing changes outside).
AS_USER=""
[ "$(id -u)" -eq 0 ] && AS_USER="unshare --user --map-user=1000 --map-group=1000"

# wayland_socket: the compositor's socket name in $XDG_RUNTIME_DIR.
wayland_socket() {
    for socket in "$XDG_RUNTIME_DIR"/wayland-*; do
        case "$socket" in *.lock) continue ;; esac
        [ -S "$socket" ] && basename "$socket" && return 0
    done
    return 1
}

sway_socket() { ls "$XDG_RUNTIME_DIR"/sway-ipc.*.sock 2>/dev/null | head -n 1 | grep .; }

# sway_windows: the windows sway shows, one "x y w h app_id shell floating|tiled" a
# line, the largest first (the popover, when open; the bar is not a window).
sway_windows() {
    swaymsg -t get_tree | "$PYTHON" -c '
import json, sys
rows = []
def walk(node, floating=False):
    if node.get("pid") and node.get("visible", True):
        r = node["rect"]
        rows.append((r["width"] * r["height"], "%d %d %d %d %s %s %s" % (r["x"], r["y"], r["width"],
                     r["height"], node.get("app_id") or node.get("window_properties", {}).get("class"),
                     node.get("shell"), "floating" if floating else "tiled")))
    for child in node.get("nodes", []):
        walk(child)
    for child in node.get("floating_nodes", []):
        walk(child, True)
walk(json.load(sys.stdin))
for _, row in sorted(rows, reverse=True):
    print(row)'
}

# The popover: a window of its own in sway's tree, or a popup of the small
# window, which the tree does not list: then what changed on screen since
# $S/reference.png (the small window's highlight included).
sway_popover_rect() {
    rect=$(sway_windows | awk '$3 > 300 { print $1, $2, $3, $4; exit }')
    if [ -z "$rect" ]; then
        grim "$S/now.png" || return 1
        rect=$(changed_box "$S/reference.png" "$S/now.png") || return 1
        echo "$rect" | awk '{ exit !($3 > 300) }' || return 1
    fi
    echo "$rect"
}
sway_popover_open() { sway_popover_rect >/dev/null; }

# sway_session NAME XWAYLAND(enable|disable) BAR(waybar|none): sway in Xvfb.
sway_session() {
    name=$1
    session_dirs "$name"
    xvfb
    mkdir -p "$XDG_CONFIG_HOME/sway"
    {
        echo "output X11-1 resolution ${SCREEN_W}x$SCREEN_H position 0 0"
        echo "xwayland $2"
        echo "default_border none"
        if [ "$3" = waybar ]; then
            echo "bar {"
            echo "    swaybar_command waybar"
            echo "}"
        fi
    } >"$XDG_CONFIG_HOME/sway/config"
    # shellcheck disable=SC2086 # a command and its words
    spawn "$S/sway.log" $AS_USER env WLR_BACKENDS=x11 WLR_X11_OUTPUTS=1 WLR_RENDERER=pixman \
        dbus-run-session -- sway -c "$XDG_CONFIG_HOME/sway/config"
    if ! wait_for 20 sway_socket || ! wait_for 10 wayland_socket; then
        say "$name: sway did not start (see $S/sway.log)"
        tail -n 20 "$S/sway.log" >&2
        return 1
    fi
    SWAYSOCK=$(sway_socket)
    WAYLAND_DISPLAY=$(wayland_socket)
    export SWAYSOCK WAYLAND_DISPLAY
}

# sway_tarvex [VAR=VALUE...]: Tarvex started by sway (its bus, its variables).
sway_tarvex() {
    swaymsg exec "env $* TARVEX_BASE_URL='$URL' XDG_CURRENT_DESKTOP=sway '$APP' >'$S/tarvex.log' 2>&1" \
        >/dev/null
}

grim_shot() { grim "$1"; }

# sway_close_checks NAME X Y: Escape, a click elsewhere, a second click on the item.
sway_close_checks() {
    xdotool key Escape
    sleep 1
    if sway_popover_open; then esc="Escape: stays open"; else esc="Escape: closes"; fi
    sway_popover_open || { xdotool mousemove "$2" "$3" click 1 && sleep 1.5; }
    xdotool mousemove 100 700 click 1
    sleep 1
    if sway_popover_open; then away="a click elsewhere: stays open"; else away="a click elsewhere: closes"; fi
    sway_popover_open || { xdotool mousemove "$2" "$3" click 1 && sleep 1.5; }
    xdotool mousemove "$2" "$3" click 1
    sleep 1
    if sway_popover_open; then again="a second click: stays open"; else again="a second click: closes"; fi
    note "$1" "$esc; $away; $again"
}

# overlap X Y W H X Y W H: whether the two rects share pixels.
overlap() {
    [ "$1" -lt $(($5 + $7)) ] && [ "$5" -lt $(($1 + $3)) ] &&
        [ "$2" -lt $(($6 + $8)) ] && [ "$6" -lt $(($2 + $4)) ]
}

desktop_sway() {
    need sway sway xwayland grim dbus-daemon || {
        note sway "not run: packages missing"
        return 0
    }
    sway_session sway disable none || return 1
    four_digits
    sway_tarvex -u DISPLAY
    how="sway 1.7 alone (no bar, no Xwayland) in Xvfb"
    if ! wait_for 20 sh -c 'swaymsg -t get_tree | grep -q "\"pid\""'; then
        note sway "$how: no Tarvex window"
        return 1
    fi
    # Its first drawing, which has to fit the price already.
    sleep 0.3
    grim_shot "$S/first.png"
    set -- $(sway_windows | head -n 1)
    note sway "its first drawing: $(text_margins "$S/first.png" "$1" "$2" "$3" "$4")"
    sleep 5
    set -- $(sway_windows | head -n 1)
    wx=$1 wy=$2 ww=$3 wh=$4
    note sway "$how: the small window at $wx,$wy ${ww}x$wh ($5, $6, $7)"
    cx=$((wx + ww / 2)) cy=$((wy + wh / 2))
    grim_shot "$S/reference.png"
    xdotool mousemove "$cx" "$cy" click 1
    wait_for 5 sway_popover_open && sleep 0.5 # its fade
    grim_shot "$S/open.png"
    if sway_popover_open; then
        set -- $(sway_popover_rect)
        if sway_windows | awk '$3 > 300 { found = 1 } END { exit !found }'; then
            covers="beside it"
            overlap "$wx" "$wy" "$ww" "$wh" "$1" "$2" "$3" "$4" && covers="covering it"
        else
            # A popup: the small window's own change (its highlight) is in the
            # box; what changed above it and below it says where the popover is.
            below=$(changed_box "$S/reference.png" "$S/open.png" "$((wy + wh))" || true)
            above=$(changed_box "$S/reference.png" "$S/open.png" 0 "$wy" || true)
            covers="a popup, below it and not over it"
            [ -n "$below" ] && [ -n "$above" ] && covers="a popup, over it"
            [ -z "$below" ] && covers="a popup, above it"
        fi
        note sway "a click on it: the popover at $1,$2 ${3}x$4, $covers"
        crop_union "$S/open.png" "$OUT/sway.png" "$wx" "$wy" "$ww" "$wh" "$1" "$2" "$3" "$4"
        sway_close_checks sway "$cx" "$cy"
    else
        note sway "a click on it: no popover"
        crop_union "$S/open.png" "$OUT/sway.png" "$((wx - 100))" "$((wy - 100))" "$((ww + 200))" \
            "$((wh + 200))"
    fi
    note sway "log: $(log_summary | tr '\n' ' ' | tr -s ' ')"
}

# text_margins IMAGE X Y W H: how far the text (what differs from the slot's
# middle-left background) stays from the slot's left and right edges; a cut
# last digit touches the right one.
text_margins() {
    convert "$1" -crop "${4}x$5+$2+$3" +repage -depth 8 rgb:- | "$PYTHON" -c '
import sys
w, h = int(sys.argv[1]), int(sys.argv[2])
raw = sys.stdin.buffer.read()
px = [raw[i:i + 3] for i in range(0, len(raw), 3)]
background = px[(h // 2) * w + 2]
ink = [x for x in range(2, w - 2) for y in range(2, h - 2)
       if sum(abs(a - b) for a, b in zip(px[y * w + x], background)) > 120]
print("text from %d px to %d px of a %d px wide window" % (min(ink), max(ink), w) if ink
      else "no text")' "$4" "$5"
}

# tray_slot IMAGE: "x w" of waybar's tray, the run of its colour at the bar's right end.
tray_slot() {
    convert "$1" -crop "${SCREEN_W}x1+0+3" +repage -depth 8 rgb:- | "$PYTHON" -c '
import sys
row = sys.stdin.buffer.read()
px = [row[i:i + 3] for i in range(0, len(row), 3)]
end = len(px) - 1
colour = px[end]
start = end
while start > 0 and px[start - 1] == colour:
    start -= 1
print(start, end + 1 - start)'
}

desktop_waybar() {
    need waybar sway xwayland grim waybar dbus-daemon || {
        note waybar "not run: packages missing"
        return 0
    }
    mkdir -p "$WORK/waybar/config/waybar"
    # The README's custom module beside the tray, the tray at the bar's end;
    # Debian's style with the module's colours added.
    cat >"$WORK/waybar/config/waybar/config" <<EOF
{
    "layer": "top",
    "position": "top",
    "height": 30,
    "modules-left": ["sway/workspaces"],
    "modules-center": ["clock"],
    "modules-right": ["custom/tarvex", "tray"],
    "tray": {"icon-size": 20, "spacing": 8},
    "custom/tarvex": {
        "exec": "env TARVEX_BASE_URL=$URL $CLI status --format waybar --watch",
        "return-type": "json",
        "on-click": "$APP"
    }
}
EOF
    cat >"$WORK/waybar/config/waybar/style.css" <<'EOF'
@import url("/etc/xdg/waybar/style.css");
#custom-tarvex { padding: 0 10px; color: #ffffff; }
#custom-tarvex.up { color: #16a085; }
#custom-tarvex.down { color: #e74c3c; }
#custom-tarvex.stale, #custom-tarvex.error { opacity: 0.5; }
EOF
    saved=$WORK/waybar-config
    mv "$WORK/waybar/config" "$saved"
    sway_session waybar enable waybar || return 1
    cp -r "$saved/waybar" "$XDG_CONFIG_HOME/"
    # waybar read its configuration before it was there: start it again.
    swaymsg reload >/dev/null
    sleep 3
    sway_tarvex
    how="sway 1.7 + waybar 0.9.17 (tray + tarvex-cli custom module), Xwayland on"
    sleep 8
    grim_shot "$S/panel.png"
    set -- $(tray_slot "$S/panel.png")
    tx=$1 tw=$2
    ix=$((tx + tw / 2 - 10)) iy=5 iw=20 ih=20
    contrast waybar "$S/panel.png" "$ix" "$iy" "$iw" "$ih" "the icon, closed"
    cx=$((ix + 10)) cy=15
    cp "$S/panel.png" "$S/reference.png"
    xdotool mousemove "$cx" "$cy" click 1
    wait_for 5 sway_popover_open && sleep 0.5 # its fade
    if sway_popover_open; then
        grim_shot "$S/open.png"
        set -- $(sway_popover_rect)
        note waybar "$how: a click on the tray icon: popover at $1,$2 ${3}x$4 ($(sway_windows | head -n 1 | cut -d' ' -f5-))"
        crop_union "$S/open.png" "$OUT/waybar.png" "$((tx - 260))" 0 "$((tw + 260))" 30 \
            "$1" "$2" "$3" "$4"
        sway_close_checks waybar "$cx" "$cy"
    else
        note waybar "$how: a click on the tray icon: no popover"
        crop_union "$S/panel.png" "$OUT/waybar.png" "$((tx - 260))" 0 "$((tw + 260))" 30
    fi
    sway_popover_open && xdotool mousemove "$cx" "$cy" click 1 && sleep 1
    grim_shot "$S/closed.png"
    contrast waybar "$S/closed.png" "$ix" "$iy" "$iw" "$ih" "the icon, after the popover closed"

    # The custom module, just left of the tray: its on-click starts Tarvex,
    # which asks the running one to open its popover.
    cp "$S/closed.png" "$S/reference.png"
    xdotool mousemove "$((tx - 25))" 15 click 1
    if wait_for 10 sway_popover_open; then
        note waybar "a click on the custom module: the popover opens"
        xdotool key Escape
        sleep 1
    else
        note waybar "a click on the custom module: no popover"
    fi

    # A bar restarted: its new watcher should get the item again, with its icon, at once.
    for pid in $(pgrep -x waybar); do
        if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR"; then
            kill "$pid"
        fi
    done
    sleep 1
    swaymsg reload >/dev/null
    sleep 2
    grim_shot "$S/restarted.png"
    set -- $(tray_slot "$S/restarted.png")
    sd=$(convert "$S/restarted.png" -crop "${2}x20+$1+5" +repage -format '%[fx:standard_deviation]' info:)
    if awk -v sd="$sd" 'BEGIN { exit !(sd < 0.01) }'; then
        note waybar "2 s after a waybar restart: the tray slot is blank"
    else
        note waybar "2 s after a waybar restart: the tray shows an icon (${2} px slot)"
    fi
    convert "$S/restarted.png" -crop "${2}x30+$1+0" +repage -filter point -resize 400% \
        "$S/restarted-tray.png"
    note waybar "log: $(log_summary | tr '\n' ' ' | tr -s ' ')"
}

desktop_weston() {
    need weston weston dbus-daemon || {
        note weston "not run: packages missing"
        return 0
    }
    session_dirs weston
    four_digits
    xvfb
    session_bus
    spawn "$S/weston.log" weston --backend=x11-backend.so --use-pixman --width="$SCREEN_W" \
        --height="$SCREEN_H" --socket=wayland-1 --idle-time=0
    if ! wait_for 20 test -S "$XDG_RUNTIME_DIR/wayland-1"; then
        say "weston did not start (see $S/weston.log)"
        tail -n 20 "$S/weston.log" >&2
        return 1
    fi
    export WAYLAND_DISPLAY=wayland-1
    sleep 3 # the shell's background and panel
    import -window root "$S/before.png"
    # Tarvex sees Wayland alone, as in a weston session.
    spawn "$S/tarvex.log" env -u DISPLAY TARVEX_BASE_URL="$URL" XDG_SESSION_TYPE=wayland "$APP"
    sleep 8
    import -window root "$S/panel.png"
    how="weston 10 (desktop shell) in Xvfb, Wayland only"
    # weston tells no client where windows are: what changed on screen below
    # its panel is Tarvex's.
    if ! box=$(changed_box "$S/before.png" "$S/panel.png"); then
        note weston "$how: no Tarvex window on screen"
        return 1
    fi
    set -- $box
    wx=$1 wy=$2 ww=$3 wh=$4
    note weston "$how: the small window at $wx,$wy ${ww}x$wh"
    # weston's X11 backend keeps its pointer at 0,0 whatever Xvfb's does (a
    # click would start its terminal): the popover is asked for as a second
    # start of Tarvex asks the running one.
    env -u DISPLAY TARVEX_BASE_URL="$URL" XDG_SESSION_TYPE=wayland "$APP" >"$S/second.log" 2>&1 || true
    sleep 1.5
    import -window root "$S/open.png"
    # The small window changes too (it is highlighted): look above it only.
    box=$(changed_box "$S/panel.png" "$S/open.png" 40 "$wy" || echo 0 0 0 0)
    set -- $box
    if [ "$3" -gt 300 ]; then
        note weston "a second start: the popover at $1,$2 ${3}x$4 (what changed above the small window)"
        crop_union "$S/open.png" "$OUT/weston.png" "$wx" "$wy" "$ww" "$wh" "$1" "$2" "$3" "$4"
    else
        note weston "a second start: no popover"
        crop_union "$S/panel.png" "$OUT/weston.png" "$((wx - 100))" "$((wy - 100))" \
            "$((ww + 200))" "$((wh + 200))"
    fi
    note weston "log: $(log_summary | tr '\n' ' ' | tr -s ' ')"
}

# A panel that turns up after Tarvex: sway without a bar, Tarvex (a small
# window), then waybar. The small window should go and the tray show the item,
# with no export retried once it is there.
desktop_waybar_late() {
    need waybar-late sway xwayland grim waybar dbus-daemon || {
        note waybar-late "not run: packages missing"
        return 0
    }
    sway_session waybar-late enable none || return 1
    mkdir -p "$XDG_CONFIG_HOME/waybar"
    cat >"$XDG_CONFIG_HOME/waybar/config" <<'EOF'
{"layer": "top", "position": "top", "height": 30, "modules-left": ["sway/workspaces"],
 "modules-right": ["clock", "tray"], "tray": {"icon-size": 20, "spacing": 8}}
EOF
    four_digits
    sway_tarvex
    how="sway 1.7, Tarvex, waybar 10 s later"
    wait_for 20 sh -c 'swaymsg -t get_tree | grep -q "\"pid\""' || true
    sleep 5
    grim_shot "$S/window.png"
    before=$(sway_windows | head -n 1)
    note waybar-late "$how: before waybar: ${before:-no window}"
    if [ -n "$before" ]; then
        set -- $before
        crop_union "$S/window.png" "$OUT/waybar-late-window.png" "$1" "$2" "$3" "$4"
    fi
    spawn "$S/waybar.log" $AS_USER env DBUS_SESSION_BUS_ADDRESS="$(sway_bus)" waybar
    sleep 15
    grim_shot "$S/panel.png"
    after=$(sway_windows | head -n 1)
    note waybar-late "15 s after waybar: ${after:-no window (the small window went)}"
    crop_union "$S/panel.png" "$OUT/waybar-late.png" $((SCREEN_W - 300)) 0 300 30
    sleep 15
    note waybar-late "log after 30 s: $(log_summary | tr '\n' ' ' | tr -s ' ')"
}

# sway_bus: the session bus address sway's children have.
sway_bus() {
    swaymsg exec "printenv DBUS_SESSION_BUS_ADDRESS >'$S/sway-bus'" >/dev/null
    wait_for 5 test -s "$S/sway-bus"
    cat "$S/sway-bus"
}
