#!/usr/bin/env bash
# demo_desktop on the screens and desktops users have, its clock pinned at
# 3.25 s (or sped up for the full run):
#   desktop.sh openbox        1920x1080 under openbox: fullscreen at 0,0, the
#                             frame x2 at (320,60), identity, empty pointer,
#                             the window manager's close
#   desktop.sh uhd            3840x2160 under openbox: x4 at (640,120), Escape
#   desktop.sh no_wm          1024x768 depth 16, no window manager: the
#                             primary monitor's place, x1 at (192,144)
#   desktop.sh depth15        1920x1080 depth 15, no window manager: x2
#   desktop.sh bgr888         TigerVNC 1920x1080 BGR depth 24: x2
#   desktop.sh bgr565         TigerVNC 1920x1080 BGR depth 16: x2
#   desktop.sh weston         weston headless 1920x1080 with Xwayland: x2
#   desktop.sh leave          openbox: F11 out of fullscreen (640x480, x1),
#                             resized to 1300x1000 (x2 centred, black
#                             borders), F11 back in, Escape
#   desktop.sh full_run       openbox, the clock sped up: a clean whole run
#   desktop.sh moving         Xvfb 1920x1080, the clock stepped from 3.25 s
#                             to 7.5 and 12.75: each new frame exact on the
#                             screen (only what changed is shown anew)
#   desktop.sh paced          Xvfb 1920x1080 (its Present clock ticks at
#                             60 Hz): one frame per vblank over a run, little
#                             CPU for the program and the server
. "$SRC/tests/e2e/lib.sh"
. "$SRC/tests/demo/common.sh"
case=$1
e2e_init "desktop_e2e_$case"
shim=$(e2e_preload_path "$OUT/clock_shim.so") || e2e_fail "cannot preload the clock shim"
dir=$(e2e_music_dir run) || e2e_fail "no run dir"
reading=3.25
bits=(8 8 8) # the screen's bits per channel

# expected FILE WIDTH HEIGHT K X Y: a black WIDTHxHEIGHT picture with
# cube_frame's frame at the reading, as the screen shows it, scaled K times
# by pixel replication at (X,Y).
expected() {
    local frame=$E2E_TMP/frame.ppm
    "$OUT/cube_frame" "$reading" "$frame" || e2e_fail "cube_frame $reading"
    "$OUT/desktop_probe" on-screen "$frame" "$frame" "${bits[@]}" || e2e_fail "on-screen"
    "$E2E_CONVERT" -size "$2x$3" xc:black \( "$frame" -sample "$((100 * $4))%" \) \
        -geometry "+$5+$6" -composite -alpha off "png:$1" || e2e_fail "cannot build $1"
}

# geometry: the window's absolute place and size, "X Y WIDTH HEIGHT".
geometry() {
    xwininfo -id "$DEMO_WIN" | awk '
        /Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
        /^ *Width:/ { w = $NF } /^ *Height:/ { h = $NF }
        END { print x, y, w, h }'
}

# place_at_size WIDTH HEIGHT: the window's place ("X Y") once it has that
# size and has stayed put for 0.3 s; the window manager moves and resizes it
# in its own time (10 s at most), and the place it picks is its own.
place_at_size() {
    local g last= now i
    for ((i = 0; i < 35; i++)); do
        read -r -a g <<<"$(geometry)"
        now="${g[*]}"
        [ "${g[2]}x${g[3]}" = "$1x$2" ] && [ "$now" = "$last" ] && break
        last=$now
        sleep 0.3
    done
    echo "${g[0]} ${g[1]}"
}

# shot FILE: what the screen shows at the window's place: the root's pixels
# there (through whatever a window manager draws), or under weston, where the
# root shows nothing, the window's own.
shot() {
    local g
    if [ "$case" = weston ]; then
        e2e_screenshot "$DEMO_WIN" "$1"
        return
    fi
    read -r -a g <<<"$(geometry)"
    e2e_screenshot root "$E2E_TMP/root.png" &&
        "$E2E_CONVERT" "$E2E_TMP/root.png" -crop "${g[2]}x${g[3]}+${g[0]}+${g[1]}" +repage "png:$1"
}

# expect_screen LABEL X Y WIDTH HEIGHT K PX PY: the window is at (X,Y) with
# WIDTHxHEIGHT and shows the frame scaled K at (PX,PY) on black. Waits (10 s
# at most) for the window manager and the next frames to get there.
expect_screen() {
    local label=$1 want="$2 $3 $4 $5" i
    expected "$E2E_TMP/expected.png" "$4" "$5" "$6" "$7" "$8"
    for ((i = 0; i < 100; i++)); do
        [ "$(geometry)" = "$want" ] && shot "$E2E_TMP/shot.png" &&
            [ "$(e2e_image_size "$E2E_TMP/shot.png")" = "$4x$5" ] &&
            [ "$(compare -metric AE "$E2E_TMP/expected.png" "$E2E_TMP/shot.png" null: 2>&1)" = 0 ] &&
            return 0
        sleep 0.1
    done
    e2e_expect_eq "$label: window place and size" "$want" "$(geometry)"
    e2e_compare "$E2E_TMP/expected.png" "$E2E_TMP/shot.png" "$label" ||
        e2e_fail "$label: the screen is not the frame x$6 at ($7,$8)" \
            "(demo $(kill -0 "$DEMO_PID" 2>/dev/null && echo running || echo gone))"
}

# expect_fullscreen_state: the window manager has the window fullscreen.
expect_fullscreen_state() {
    xprop -id "$DEMO_WIN" _NET_WM_STATE | grep -q '_NET_WM_STATE_FULLSCREEN' ||
        e2e_fail "not fullscreen: $(xprop -id "$DEMO_WIN" _NET_WM_STATE)"
}

# key KEY: a real key press and release (XTEST) to the focused window. The
# release goes in a command of its own: once the program has quit on the
# press, a release aimed at its window would fail and leave the key held.
key() {
    xdotool keydown "$1" && xdotool keyup "$1"
}

start() {
    demo_pinned_start demo_desktop "$dir" "$reading" "$shim"
}

case $case in
openbox)
    E2E_GEOMETRY=1920x1080 e2e_xvfb 24
    e2e_openbox
    start
    expect_screen fullscreen 0 0 1920 1080 2 320 60
    expect_fullscreen_state
    demo_expect_identity "$DEMO_WIN" demo_desktop
    xdotool mousemove 960 540 || e2e_fail "cannot move the pointer"
    e2e_expect_eq "cursor over the window" "1x1 empty" "$("$OUT/desktop_probe" cursor)"
    wmctrl -c Kelvra || e2e_fail "wmctrl -c Kelvra failed"
    demo_expect_quit_ending "close request" "$dir"
    ;;
uhd)
    E2E_GEOMETRY=3840x2160 e2e_xvfb 24
    e2e_openbox
    start
    expect_screen fullscreen 0 0 3840 2160 4 640 120
    expect_fullscreen_state
    key Escape
    demo_expect_quit_ending Escape "$dir"
    ;;
no_wm | depth15 | bgr888 | bgr565)
    case $case in
    no_wm) E2E_GEOMETRY=1024x768 e2e_xvfb 16 && bits=(5 6 5) ;;
    depth15) E2E_GEOMETRY=1920x1080 e2e_xvfb 15 && bits=(5 5 5) ;;
    bgr888) E2E_GEOMETRY=1920x1080 e2e_xtigervnc 24 bgr888 ;;
    bgr565) E2E_GEOMETRY=1920x1080 e2e_xtigervnc 16 bgr565 && bits=(5 6 5) ;;
    esac
    start
    if [ "$case" = no_wm ]; then
        expect_screen monitor 0 0 1024 768 1 192 144
    else
        expect_screen monitor 0 0 1920 1080 2 320 60
    fi
    e2e_send_escape "$DEMO_WIN"
    demo_expect_quit_ending Escape "$dir"
    ;;
weston)
    E2E_GEOMETRY=1920x1080 e2e_weston
    start
    expect_screen fullscreen 0 0 1920 1080 2 320 60
    # XTEST keys reach nothing under weston (no seat): a sent press does.
    e2e_send_escape "$DEMO_WIN" 2>/dev/null
    demo_expect_quit_ending Escape "$dir"
    ;;
leave)
    E2E_GEOMETRY=1920x1080 e2e_xvfb 24
    e2e_openbox
    start
    expect_screen fullscreen 0 0 1920 1080 2 320 60
    key F11
    read -r -a g <<<"$(place_at_size 640 480)"
    expect_screen "left fullscreen" "${g[0]}" "${g[1]}" 640 480 1 0 0
    xprop -id "$DEMO_WIN" _NET_WM_STATE | grep -q '_NET_WM_STATE_FULLSCREEN' &&
        e2e_fail "still fullscreen after F11"
    xdotool windowsize "$DEMO_WIN" 1300 1000 || e2e_fail "xdotool windowsize failed"
    read -r -a g <<<"$(place_at_size 1300 1000)"
    expect_screen resized "${g[0]}" "${g[1]}" 1300 1000 2 10 20
    key F11
    expect_screen "fullscreen again" 0 0 1920 1080 2 320 60
    key Escape
    demo_expect_quit_ending Escape "$dir"
    ;;
full_run)
    E2E_GEOMETRY=1920x1080 e2e_xvfb 24
    e2e_openbox
    demo_expect_full_run demo_desktop "$dir" 90
    ;;
moving)
    E2E_GEOMETRY=1920x1080 e2e_xvfb 24
    libfaketime=$(dpkg -L libfaketime 2>/dev/null | grep '/libfaketime\.so\.1$' | head -n 1)
    [ -n "$libfaketime" ] || e2e_fail "no libfaketime.so.1"
    # libfaketime reads the instant from the file at every call: the run
    # opens at a whole second, then each step moves the clock.
    clock=$E2E_TMP/clock.txt
    echo "2030-01-01 00:00:00" >"$clock"
    rm -f "$dir/status.txt"
    (
        cd "$dir" || exit
        FAKETIME_TIMESTAMP_FILE=$clock FAKETIME_NO_CACHE=1 LD_PRELOAD=$libfaketime \
            timeout 30 "$OUT/demo_desktop" 2>err.txt
        echo $? >status.txt
    ) | cat >"$dir/out.txt" &
    DEMO_PIPELINE=$!
    DEMO_WIN=$(e2e_wait_window Kelvra) || e2e_fail "no window: $(cat "$dir/err.txt")"
    DEMO_PID=$(xprop -id "$DEMO_WIN" _NET_WM_PID | sed -n 's/^_NET_WM_PID(CARDINAL) = \([0-9]*\)$/\1/p')
    for reading in 3.25 7.50 12.75; do
        # Replaced whole: a reader never sees it half written.
        printf '2030-01-01 00:00:%05.2f\n' "$reading" >"$clock.new" && mv "$clock.new" "$clock"
        expect_screen "at $reading s" 0 0 1920 1080 2 320 60
    done
    e2e_send_escape "$DEMO_WIN"
    demo_expect_quit_ending Escape "$dir"
    ;;
paced)
    E2E_GEOMETRY=1920x1080 e2e_xvfb 24
    demo_expect_paced demo_desktop "$dir"
    start
    demo_expect_idle "$DEMO_PID" "$E2E_SERVER_PID"
    e2e_send_escape "$DEMO_WIN"
    demo_expect_quit_ending Escape "$dir"
    ;;
*) e2e_fail "unknown case $case" ;;
esac
e2e_pass
