# GNOME Shell 43 on mutter's headless backend, for desktop-screenshots.sh
# (sourced; uses its helpers). The shell is driven through Eval, which the
# session's own extension (screenshot-session@tarvex) opens: a virtual pointer
# and keyboard made in the shell give clicks and keys that reach the shell and
# its clients as a user's would.
# shellcheck disable=SC2046 # "set -- $(...)" splits a geometry into its numbers

# gjs runs the shell's own D-Bus services, the notification service among them.
GNOME_PACKAGES="gnome-shell gnome-shell-extension-appindicator gjs xwayland libglib2.0-bin
dconf-service dconf-gsettings-backend dbus-daemon"
APPINDICATOR=ubuntu-appindicators@ubuntu.com
HELPER=screenshot-session@tarvex

# gnome_eval JS: runs JS in the shell; prints its result (a string) bare.
gnome_eval() {
    gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
        --method org.gnome.Shell.Eval "$1" | sed -n "s/^(true, '\"\(.*\)\"')\$/\1/p"
}

gnome_ready() {
    [ "$(gnome_eval 'String(Main.layoutManager._startingUp)')" = false ]
}

gnome_shot() {
    gdbus call --session --dest org.gnome.Shell.Screenshot --object-path /org/gnome/Shell/Screenshot \
        --method org.gnome.Shell.Screenshot.Screenshot false false "$1" >/dev/null
}

# gnome_click X Y [COUNT]: moves the virtual pointer there and clicks COUNT times.
gnome_click() {
    gnome_eval "
const Clutter = imports.gi.Clutter; const GLib = imports.gi.GLib;
if (!global._desktopShotsPointer)
    global._desktopShotsPointer = Clutter.get_default_backend().get_default_seat()
        .create_virtual_device(Clutter.InputDeviceType.POINTER_DEVICE);
// Stamped as past events, as a user's are when they arrive: a time ahead
// of the clients' clock would make every window they open look stale.
const d = global._desktopShotsPointer;
const t = GLib.get_monotonic_time() - 60000 - ${3:-1} * 150000;
d.notify_absolute_motion(t, $1, $2);
for (let i = 0; i < ${3:-1}; i++) {
    d.notify_button(t + 1000 + i * 150000, Clutter.BUTTON_PRIMARY, Clutter.ButtonState.PRESSED);
    d.notify_button(t + 60000 + i * 150000, Clutter.BUTTON_PRIMARY, Clutter.ButtonState.RELEASED);
}
'ok'" >/dev/null
}

# gnome_key KEYSYM: presses and releases a key (0xff1b is Escape).
gnome_key() {
    gnome_eval "
const Clutter = imports.gi.Clutter; const GLib = imports.gi.GLib;
if (!global._desktopShotsKeyboard)
    global._desktopShotsKeyboard = Clutter.get_default_backend().get_default_seat()
        .create_virtual_device(Clutter.InputDeviceType.KEYBOARD_DEVICE);
const d = global._desktopShotsKeyboard; const t = GLib.get_monotonic_time() - 20000;
d.notify_keyval(t, $1, Clutter.KeyState.PRESSED);
d.notify_keyval(t + 20000, $1, Clutter.KeyState.RELEASED);
'ok'" >/dev/null
}

# gnome_item: "x y w h" of the AppIndicator extension's button for Tarvex.
gnome_item() {
    gnome_eval '
const keys = Object.keys(Main.panel.statusArea).filter(k => k.startsWith("appindicator-"));
let out = "";
for (const k of keys) {
    const a = Main.panel.statusArea[k];
    const [x, y] = a.get_transformed_position(); const [w, h] = a.get_transformed_size();
    if (a.visible && w > 0) out = [x, y, w, h].map(Math.round).join(" ");
}
out' | grep .
}

# gnome_windows: Tarvex's mapped windows, one "x y w h platform above|- title" a line,
# the largest (the popover, when open) first.
gnome_windows() {
    gnome_eval '
global.get_window_actors().map(a => a.meta_window)
    .filter(w => w.get_wm_class() !== "Gnome-shell" && w.showing_on_its_workspace())
    .map(w => { const r = w.get_frame_rect();
        return [r.x, r.y, r.width, r.height, w.get_client_type() ? "x11" : "wayland",
            w.is_above() ? "above" : "-", w.get_title()].join(" "); })
    .sort((a, b) => b.split(" ")[2] * b.split(" ")[3] - a.split(" ")[2] * a.split(" ")[3])
    .join(";")' | tr ';' '\n'
}

popover_open() { gnome_windows | awk '$3 > 300 { found = 1 } END { exit !found }'; }
popover_rect() { gnome_windows | awk '$3 > 300 { print $1, $2, $3, $4; exit }'; }

# gnome_menu: the open panel menu's "x y w h" and its entries, "|"-separated.
gnome_menu() {
    gnome_eval '
let out = "";
for (const [k, a] of Object.entries(Main.panel.statusArea)) {
    if (!k.startsWith("appindicator-") || !a.menu || !a.menu.isOpen) continue;
    const box = a.menu.box; const [x, y] = box.get_transformed_position();
    const [w, h] = box.get_transformed_size();
    const items = a.menu._getMenuItems().filter(i => i.label && i.label.text).map(i => i.label.text);
    out = [x, y, w, h].map(Math.round).join(" ") + " " + items.join("|");
}
out'
}

# gnome_first_entry: "x y" of the middle of the open menu's first entry.
gnome_first_entry() {
    gnome_eval '
let out = "";
for (const [k, a] of Object.entries(Main.panel.statusArea)) {
    if (!k.startsWith("appindicator-") || !a.menu || !a.menu.isOpen) continue;
    const item = a.menu._getMenuItems()[0];
    const [x, y] = item.get_transformed_position(); const [w, h] = item.get_transformed_size();
    out = [x + w / 2, y + h / 2].map(Math.round).join(" ");
}
out' | grep .
}

gnome_notifications() {
    gnome_eval '
Main.messageTray.getSources().map(s => s.notifications.map(n => n.title + ": " + String(n.bannerBodyText).split(String.fromCharCode(10)).join(" "))
    .join(" / ")).join(" / ")'
}

# remove_x_locks PID DISPLAY...: the X lock files (and sockets) of these
# displays that PID held, now that it has ended.
remove_x_locks() {
    pid=$1
    shift
    for number in "$@"; do
        lock=/tmp/.X$number-lock
        if [ -f "$lock" ] && [ "$(tr -d ' ' <"$lock")" = "$pid" ] && ! alive "$pid"; then
            rm -f "$lock" "/tmp/.X11-unix/X$number"
        fi
    done
}

# gnome_session NAME EXTENSION(yes|no) [VAR=VALUE...]: the shell with or
# without the AppIndicator extension, then Tarvex as the session would start
# it, with the variables given.
gnome_session() {
    name=$1
    extension=$2
    shift 2
    # shellcheck disable=SC2086 # one word per package
    if ! need "$name" $GNOME_PACKAGES; then
        note "$name" "not run: packages missing"
        return 0
    fi
    session_dirs "$name"
    [ "$extension" = yes ] || four_digits

    # The shell wants a system bus (logind, accounts, ...): an empty one of
    # our own, which answers that none of those services exists.
    cat >"$S/system.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$S/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
    spawn "$S/system-bus.log" dbus-daemon --config-file="$S/system.conf" --nofork --nopidfile
    wait_for 10 test -S "$S/system_bus_socket"
    export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$S/system_bus_socket"
    session_bus

    mkdir -p "$XDG_DATA_HOME/gnome-shell/extensions"
    cp -r "$ROOT/scripts/desktops/$HELPER" "$XDG_DATA_HOME/gnome-shell/extensions/"
    list="'$HELPER'"
    [ "$extension" = yes ] && list="'$APPINDICATOR', $list"
    gsettings set org.gnome.shell enabled-extensions "[$list]"
    gsettings set org.gnome.shell welcome-dialog-last-shown-version "'999'"

    spawn "$S/shell.log" env XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=GNOME \
        gnome-shell --headless --wayland --virtual-monitor "${SCREEN_W}x${SCREEN_H}"
    if ! wait_for 60 gnome_ready; then
        say "$name: GNOME Shell did not start (see $S/shell.log)"
        tail -n 20 "$S/shell.log" >&2
        return 1
    fi
    DISPLAY=$(sed -n 's/.*Using public X11 display \(:[0-9]*\),.*/\1/p' "$S/shell.log" | head -n 1)
    # Killed, mutter leaves its X displays' lock files and sockets behind.
    shell_pid=$SPAWNED
    managed=$(sed -n 's/.*(using \(:[0-9]*\) for managed services).*/\1/p' "$S/shell.log" | head -n 1)
    # shellcheck disable=SC2034 # read by stop_groups
    AFTER_STOP="remove_x_locks $shell_pid ${DISPLAY#:} ${managed#:}"
    XAUTHORITY=$(ls "$XDG_RUNTIME_DIR"/.mutter-Xwaylandauth.* 2>/dev/null | head -n 1)
    export DISPLAY XAUTHORITY WAYLAND_DISPLAY=wayland-0
    # The virtual devices are made before the first click: events sent to a
    # device in the call that makes it may be lost.
    gnome_click 640 790 0
    gnome_key 0xffe1
    # The shell greets a root session with a warning; it would cover the pictures.
    sleep 2
    gnome_eval 'Main.messageTray.getSources().forEach(s => s.destroy()); "ok"' >/dev/null

    tarvex XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=wayland "$@"
    how="gnome-shell --headless --wayland, Tarvex with DISPLAY+WAYLAND_DISPLAY $*"
    if [ "$extension" = yes ]; then
        gnome_with_item "$name" || return 1
    else
        gnome_without_item "$name" || return 1
    fi
}

gnome_with_item() {
    name=$1
    if ! wait_for 20 gnome_item; then
        note "$name" "$how: no item in the top bar"
        return 1
    fi
    sleep 3 # the first price
    set -- $(gnome_item)
    ix=$1 iy=$2 iw=$3 ih=$4
    cx=$((ix + iw / 2)) cy=$((iy + ih / 2))

    # One click, as a user would.
    gnome_click "$cx" "$cy"
    sleep 1
    menu=$(gnome_menu)
    opened=""
    if [ -n "$menu" ]; then
        gnome_shot "$S/menu.png"
        set -- $menu
        crop_union "$S/menu.png" "$OUT/$name-menu.png" "$ix" 0 "$iw" "$ih" "$1" "$2" "$3" "$4"
        shift 4
        entries="$*"
        note "$name" "$how; one click: the menu [$entries]"
        first=${entries%%|*}
        case "$first" in
            设置* | Preferences*)
                gnome_key 0xff1b
                sleep 0.5
                ;;
            *)
                # A first entry that is not the design's: the price table's.
                set -- $(gnome_first_entry)
                gnome_click "$1" "$2"
                wait_for 5 popover_open && opened="the menu's first entry ($first)"
                ;;
        esac
    else
        wait_for 3 popover_open && opened="one click"
    fi
    if [ -z "$opened" ]; then
        gnome_click "$cx" "$cy" 2
        wait_for 5 popover_open && opened="a double click"
    fi
    if [ -z "$opened" ]; then
        note "$name" "the popover did not open (one click, double click)"
        gnome_shot "$S/panel.png"
        crop_union "$S/panel.png" "$OUT/$name.png" "$((ix - 300))" 0 "$((iw + 300))" "$ih"
        return 0
    fi
    sleep 0.5
    gnome_shot "$S/open.png"
    set -- $(popover_rect)
    px=$1 py=$2 pw=$3 ph=$4
    window=$(gnome_windows | head -n 1)
    crop_union "$S/open.png" "$OUT/$name.png" "$ix" 0 "$iw" "$ih" "$px" "$py" "$pw" "$ph"
    note "$name" "popover opened by $opened at $px,$py ${pw}x$ph ($(echo "$window" | cut -d' ' -f5-6)); item at $ix,$iy ${iw}x$ih"

    gnome_close_checks "$name"
    label=$(gnome_eval '
let out = "";
for (const [k, a] of Object.entries(Main.panel.statusArea))
    if (k.startsWith("appindicator-") && a._label) out = a._label.text + " colour " + a._label.get_theme_node().get_foreground_color().to_string();
out')
    note "$name" "label: $label"
    note "$name" "log: $(log_summary | tr '\n' ' ' | tr -s ' ')"
}

# gnome_close_checks NAME: does Escape close the open popover, and a click elsewhere?
# gnome_focus: the title of the window mutter has focused, and its kind.
gnome_focus() {
    gnome_eval '
const w = global.display.focus_window; w ? w.get_title() + " (" + (w.get_client_type() ? "x11" : "wayland") + ")" : "none"'
}

gnome_close_checks() {
    note "$1" "focused after opening: $(gnome_focus)"
    gnome_key 0xff1b
    sleep 1
    if popover_open; then esc="Escape: stays open"; else esc="Escape: closes"; fi
    if popover_open; then
        gnome_click 200 700
    else
        # Open it again (as it opened before), then click elsewhere.
        gnome_click "$cx" "$cy" 2
        sleep 1.5
        popover_open || gnome_click "$cx" "$cy"
        sleep 1
        popover_open && note "$1" "opened again by a double click (Activate): focused $(gnome_focus)"
        gnome_click 200 700
    fi
    sleep 1
    if popover_open; then away="a click elsewhere: stays open"; else away="a click elsewhere: closes"; fi
    note "$1" "$esc; $away"
}

gnome_without_item() {
    name=$1
    # A notice that the desktop has no tray would come soon after the start,
    # as a banner that goes again: look for it while it is there.
    notice=""
    tries=0
    while [ -z "$notice" ] && [ "$tries" -lt 24 ]; do
        sleep 0.5
        tries=$((tries + 1))
        notice=$(gnome_notifications)
    done
    if [ -n "$notice" ]; then
        sleep 0.5
        gnome_shot "$S/notice.png"
        banner=$(gnome_eval '
const b = Main.messageTray._bannerBin; const [x, y] = b.get_transformed_position();
const [w, h] = b.get_transformed_size(); [x, y, w, h].map(Math.round).join(" ")')
        # shellcheck disable=SC2086 # the banner's four numbers
        [ -n "$banner" ] && crop_union "$S/notice.png" "$OUT/$name-notice.png" $banner
    fi
    # The shell keeps a banner up while the user is idle, as this session
    # always is: dismissed, as a user would, before the pictures of the window.
    gnome_eval 'Main.messageTray.getSources().forEach(s => s.destroy()); "ok"' >/dev/null
    sleep 1 # the first price, drawn
    windows=$(gnome_windows)
    if [ -z "$windows" ]; then
        note "$name" "$how: no Tarvex window"
        return 1
    fi
    set -- $(echo "$windows" | head -n 1)
    wx=$1 wy=$2 ww=$3 wh=$4
    note "$name" "$how: the small window at $wx,$wy ${ww}x$wh ($5, $6)"
    note "$name" "notifications in the first 12 s: ${notice:-none}"
    gnome_shot "$S/panel.png"
    gnome_click $((wx + ww / 2)) $((wy + wh / 2))
    wait_for 5 popover_open || true
    if popover_open; then
        sleep 0.5 # its fade
        gnome_shot "$S/open.png"
        set -- $(popover_rect)
        note "$name" "a click on it: the popover at $1,$2 ${3}x$4"
        crop_union "$S/open.png" "$OUT/$name.png" "$wx" 0 "$ww" "$((wy + wh))" "$1" "$2" "$3" "$4"
        cx=$((wx + ww / 2)) cy=$((wy + wh / 2))
        gnome_close_checks "$name"
    else
        note "$name" "a click on it: no popover"
        crop_union "$S/panel.png" "$OUT/$name.png" 0 0 "$((wx + ww + 200))" "$((wy + wh + 100))"
    fi
    note "$name" "log: $(log_summary | tr '\n' ' ' | tr -s ' ')"
}

desktop_gnome() { gnome_session gnome yes; }
desktop_gnome_xwayland() { gnome_session gnome-xwayland yes QT_QPA_PLATFORM=xcb; }
desktop_gnome_wayland() { gnome_session gnome-wayland yes QT_QPA_PLATFORM=wayland; }
desktop_gnome_bare() { gnome_session gnome-bare no; }
