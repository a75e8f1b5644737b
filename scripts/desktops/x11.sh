# X11 panels in Xvfb for desktop-screenshots.sh (sourced; uses its helpers):
# xfce4-panel with xfwm4, trayer and polybar. Clicks come from xdotool.
# shellcheck disable=SC2046 # "set -- $(...)" splits a geometry into its numbers

# x_windows: Tarvex's mapped windows, one "x y w h id" a line, the largest first.
x_windows() {
    xdotool search --onlyvisible --class tarvex 2>/dev/null | while read -r window; do
        eval "$(xdotool getwindowgeometry --shell "$window" 2>/dev/null)" || continue
        echo "$X $Y $WIDTH $HEIGHT $window"
    done | sort -k3,3nr -k4,4nr
}

x_popover_open() { x_windows | awk '$3 > 300 { found = 1 } END { exit !found }'; }
x_popover_rect() { x_windows | awk '$3 > 300 { print $1, $2, $3, $4; exit }'; }
# x_icons: the XEmbed icons (small windows), left to right.
x_icons() { x_windows | awk '$3 < 100 && $4 < 100' | sort -k1,1n; }

# x_open_popover NAME X Y: clicks there; on success $px $py $pw $ph hold the popover.
x_open_popover() {
    xdotool mousemove "$2" "$3" click 1
    if ! wait_for 5 x_popover_open; then
        note "$1" "a click on the item at $2,$3: no popover"
        return 1
    fi
    sleep 0.5 # its fade
    set -- $(x_popover_rect)
    px=$1 py=$2 pw=$3 ph=$4
}

# x_close_checks NAME X Y: Escape, a click elsewhere, a second click on the item.
x_close_checks() {
    xdotool key Escape
    sleep 1
    if x_popover_open; then esc="Escape: stays open"; else esc="Escape: closes"; fi
    x_popover_open || { xdotool mousemove "$2" "$3" click 1 && sleep 1.5; }
    xdotool mousemove 200 700 click 1
    sleep 1
    if x_popover_open; then away="a click elsewhere: stays open"; else away="a click elsewhere: closes"; fi
    x_popover_open || { xdotool mousemove "$2" "$3" click 1 && sleep 1.5; }
    xdotool mousemove "$2" "$3" click 1
    sleep 1
    if x_popover_open; then again="a second click: stays open"; else again="a second click: closes"; fi
    note "$1" "$esc; $away; $again"
}

# contrast NAME IMAGE X Y W H WHAT: the price's contrast in that slot.
contrast() {
    note "$1" "$7: $("$PYTHON" "$ROOT/scripts/panel-contrast.py" "$2" "$3" "$4" "$5" "$6" || true)"
}

desktop_xfce() {
    need xfce xfce4-panel xfwm4 xfconf dbus-daemon || {
        note xfce "not run: packages missing"
        return 0
    }
    session_dirs xfce
    xvfb
    session_bus
    # One panel along the top: a spacer, the clock, the notification area
    # (which is a StatusNotifierItem host and watcher as well as an XEmbed tray).
    mkdir -p "$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml"
    cat >"$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="dark-mode" type="bool" value="true"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="icon-size" type="uint" value="16"/>
      <property name="size" type="uint" value="26"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
        <value type="int" value="2"/>
        <value type="int" value="3"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="separator">
      <property name="expand" type="bool" value="true"/>
      <property name="style" type="uint" value="0"/>
    </property>
    <property name="plugin-2" type="string" value="clock"/>
    <property name="plugin-3" type="string" value="systray">
      <property name="square-icons" type="bool" value="true"/>
    </property>
  </property>
</channel>
EOF
    spawn "$S/wm.log" xfwm4 --compositor=off
    wait_for 10 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q window'
    spawn "$S/panel.log" xfce4-panel
    if ! wait_for 20 gdbus call --session --dest org.kde.StatusNotifierWatcher \
        --object-path /StatusNotifierWatcher --method org.freedesktop.DBus.Peer.Ping; then
        note xfce "xfce4-panel started no StatusNotifierWatcher (see $S/panel.log)"
        return 1
    fi
    tarvex XDG_CURRENT_DESKTOP=XFCE XDG_SESSION_TYPE=x11
    sleep 6
    import -window root "$S/panel.png"
    # The notification area is the panel's last plugin: its one icon ends the panel.
    ix=$((SCREEN_W - 28)) iy=0 iw=28 ih=26
    contrast xfce "$S/panel.png" "$ix" 1 "$iw" 24 "the icon, closed"
    how="xfce4-panel 4.18 + xfwm4 in Xvfb, Tarvex with DISPLAY"
    if x_open_popover xfce $((ix + iw / 2)) 13; then
        import -window root "$S/open.png"
        note xfce "$how: popover at $px,$py ${pw}x$ph"
        contrast xfce "$S/open.png" "$ix" 1 "$iw" 24 "the icon, popover open, pointer on it"
        xdotool mousemove 640 600
        sleep 0.5
        import -window root "$S/open-away.png"
        contrast xfce "$S/open-away.png" "$ix" 1 "$iw" 24 "the icon, popover open, pointer away"
        crop_union "$S/open.png" "$OUT/xfce.png" "$((ix - 160))" 0 "$((iw + 160))" "$ih" \
            "$px" "$py" "$pw" "$ph"
        x_close_checks xfce $((ix + iw / 2)) 13
        x_popover_open && xdotool mousemove $((ix + iw / 2)) 13 click 1 && sleep 1
        xdotool mousemove 640 600
        sleep 0.5
        import -window root "$S/closed.png"
        contrast xfce "$S/closed.png" "$ix" 1 "$iw" 24 "the icon, after the popover closed"
    else
        crop_union "$S/panel.png" "$OUT/xfce.png" "$((ix - 300))" 0 "$((iw + 300))" "$ih"
    fi
    note xfce "log: $(log_summary | tr '\n' ' ' | tr -s ' ')"
}

# xembed_icons NAME IMAGE: the icons' places, sizes and gaps, and a 4x picture
# of them for a look at each.
xembed_icons() {
    icons=$(x_icons)
    summary=""
    previous=""
    for geometry in $(echo "$icons" | awk '{ print $1 "," $2 "," $3 "," $4 }'); do
        IFS=, read -r x y w h <<EOF
$geometry
EOF
        gap=""
        [ -n "$previous" ] && gap=" gap $((x - previous))"
        summary="$summary ${w}x$h@$x,$y$gap;"
        previous=$((x + w))
    done
    note "$1" "$(echo "$icons" | grep -c .) icons:$summary"
}

# xembed_session NAME: three markets in the XEmbed tray already started.
xembed_session() {
    name=$1
    how=$2
    tarvex XDG_SESSION_TYPE=x11 TARVEX_STATUS_ITEM=tray
    if ! wait_for 20 sh -c "xdotool search --onlyvisible --class tarvex | grep -q ."; then
        note "$name" "$how: no icon in the tray"
        return 1
    fi
    sleep 6
    import -window root "$S/panel.png"
    xembed_icons "$name" "$S/panel.png"
    set -- $(x_icons | head -n 1)
    ix=$1 iy=$2 iw=$3 ih=$4
    set -- $(x_icons | tail -n 1)
    tray_right=$(($1 + $3))
    for geometry in $(x_icons | awk '{ print $1 "," $2 "," $3 "," $4 }'); do
        IFS=, read -r x y w h <<EOF
$geometry
EOF
        if [ $((x + w)) -le "$SCREEN_W" ] && [ $((y + h)) -le "$SCREEN_H" ]; then
            contrast "$name" "$S/panel.png" "$x" "$y" "$w" "$h" "icon at $x"
        fi
    done
    cx=$((ix + iw / 2)) cy=$((iy + ih / 2))
    if x_open_popover "$name" "$cx" "$cy"; then
        import -window root "$S/open.png"
        note "$name" "$how: a click on the first icon: popover at $px,$py ${pw}x$ph"
        # The highlighted icon: its fill, 3 px in from the slot's edge, is the background.
        for geometry in $(x_icons | awk '{ print $1 "," $2 "," $3 "," $4 }'); do
            IFS=, read -r x y w h <<EOF
$geometry
EOF
            if [ $((x + w)) -le "$SCREEN_W" ]; then
                contrast "$name" "$S/open.png" $((x + 3)) $((y + 3)) $((w - 6)) $((h - 6)) \
                    "popover open, icon at $x inside its slot"
            fi
        done
        crop_union "$S/open.png" "$OUT/$name.png" "$((ix - 40))" 0 "$((tray_right - ix + 80))" \
            "$((iy + ih + 2))" "$px" "$py" "$pw" "$ph"
        x_close_checks "$name" "$cx" "$cy"
        x_popover_open && xdotool mousemove "$cx" "$cy" click 1 && sleep 1
        xdotool mousemove 640 600
        sleep 0.5
        import -window root "$S/closed.png"
        for geometry in $(x_icons | awk '{ print $1 "," $2 "," $3 "," $4 }'); do
            IFS=, read -r x y w h <<EOF
$geometry
EOF
            if [ $((x + w)) -le "$SCREEN_W" ]; then
                contrast "$name" "$S/closed.png" "$x" "$y" "$w" "$h" "after the popover closed, icon at $x"
            fi
        done
    else
        crop_union "$S/panel.png" "$OUT/$name.png" "$((ix - 40))" 0 "$((tray_right - ix + 80))" \
            "$((iy + ih + 2))"
    fi
    note "$name" "log: $(log_summary | tr '\n' ' ' | tr -s ' ')"
}

desktop_xembed() {
    need xembed trayer || {
        note xembed "not run: packages missing"
        return 0
    }
    session_dirs xembed
    three_markets
    xvfb
    session_bus
    spawn "$S/trayer.log" trayer --edge top --align right --widthtype request --height 24 \
        --heighttype pixel --transparent true --alpha 0 --tint 0x262626 --SetDockType true \
        --expand true --padding 4
    wait_for 10 xdotool search --class trayer
    xembed_session xembed "trayer 1.1.8 in Xvfb (no window manager), three markets"
}

desktop_polybar() {
    need polybar polybar || {
        note polybar "not run: packages missing"
        return 0
    }
    session_dirs polybar
    three_markets
    xvfb
    session_bus
    mkdir -p "$XDG_CONFIG_HOME/polybar"
    cat >"$XDG_CONFIG_HOME/polybar/config.ini" <<EOF
[bar/top]
width = 100%
height = 26
background = #262626
foreground = #dddddd
font-0 = DejaVu Sans:size=10;2
font-1 = WenQuanYi Micro Hei:size=10;2
padding-right = 1
module-margin = 1
modules-left = date
modules-right = tarvex
tray-position = right
tray-maxsize = 22

[module/date]
type = internal/date
date = %H:%M

[module/tarvex]
type = custom/script
exec = $CLI status --format polybar --watch
tail = true
EOF
    spawn "$S/polybar.log" env TARVEX_BASE_URL="$URL" polybar --quiet top
    wait_for 10 xdotool search --class polybar
    xembed_session polybar "polybar 3.6 in Xvfb (no window manager), three markets, tray + custom/script"
}
