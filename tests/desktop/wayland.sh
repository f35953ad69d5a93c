#!/usr/bin/env bash
# demo_desktop on Wayland compositors, its clock pinned at 3.25 s (or sped up
# for the full run):
#   wayland.sh sway          sway headless 1920x1080: fullscreen, the frame x2
#                            at (320,60) on black, app_id kelvra, Escape
#   wayland.sh sway_with_x   the same with a live X display in DISPLAY too:
#                            Wayland is taken, no X window made; the
#                            compositor's close request
#   wayland.sh leave         a floating window: F11 out of fullscreen (640x480,
#                            x1), resized to 1300x1000 (x2 centred), F11 back
#   wayland.sh scale3        a 3840x2160 output of scale 3 (1280x720
#                            logical): x4 at (640,120) in the output's
#                            pixels, not x1 blown up to x3
#   wayland.sh moving        sway, the clock stepped from 3.25 s to 7.5 and
#                            12.75: each new frame exact, also once the
#                            output is repainted whole (each buffer gets
#                            what changed since it was last shown)
#   wayland.sh full_run      sway, the clock sped up: a clean whole run
#   wayland.sh paced         sway: one frame per refresh over a run, and
#                            little CPU for the program and the compositor
#   wayland.sh lost          sway killed mid-run: status 1, one line, what was
#                            printed still through the pipe
#   wayland.sh weston        weston headless 1920x1080, no Xwayland: x2
#                            (picture only: weston has no seat here)
#   wayland.sh forced        KELVRA_DISPLAY: x11 with both in reach takes X11,
#                            wayland with no compositor, x11 with no X
#                            display, and an unknown value: no display
. "$SRC/tests/e2e/lib.sh"
. "$SRC/tests/demo/common.sh"
case=$1
e2e_init "desktop_e2e_wayland_$case"
e2e_need grim wtype swaymsg jq
shim=$(e2e_preload_path "$OUT/clock_shim.so") || e2e_fail "cannot preload the clock shim"
dir=$(e2e_music_dir run) || e2e_fail "no run dir"
reading=3.25

# expected FILE WIDTH HEIGHT K X Y: a black WIDTHxHEIGHT picture with
# cube_frame's frame at the reading scaled K times at (X,Y).
expected() {
    local frame=$E2E_TMP/frame.ppm
    "$OUT/cube_frame" "$reading" "$frame" || e2e_fail "cube_frame $reading"
    "$E2E_CONVERT" -size "$2x$3" xc:black \( "$frame" -sample "$((100 * $4))%" \) \
        -geometry "+$5+$6" -composite -alpha off "png:$1" || e2e_fail "cannot build $1"
}

# start [PRELOAD]: demo_desktop with its clock pinned (or as PRELOAD sets it), standard output through a pipe
# (as demo_pinned_start, but no X window to wait for); sets DEMO_PIPELINE,
# and DEMO_TIMEOUT to the PID of the timeout that runs it.
start() {
    rm -f "$dir/status.txt" "$dir/timeout.pid"
    (
        cd "$dir" || exit
        KELVRA_CLOCK_READING=$reading LD_PRELOAD=${1:-$shim} timeout 30 "$OUT/demo_desktop" \
            2>err.txt &
        echo $! >timeout.pid
        wait $!
        echo $? >status.txt
    ) | cat >"$dir/out.txt" &
    DEMO_PIPELINE=$!
    for ((i = 0; i < 50; i++)); do
        [ -s "$dir/timeout.pid" ] && break
        sleep 0.02
    done
    DEMO_TIMEOUT=$(cat "$dir/timeout.pid")
}

# view: the demo's toplevel in sway's tree, "X Y WIDTH HEIGHT FULLSCREEN PID"
# (empty while it has none).
view() {
    swaymsg -t get_tree 2>/dev/null | jq -r '.. | objects |
        select(.app_id? == "kelvra" and .name? == "Kelvra") |
        "\(.rect.x) \(.rect.y) \(.rect.width) \(.rect.height) \(.fullscreen_mode) \(.pid)"'
}

# wait_view: waits (10 s at most) for the toplevel; sets DEMO_PID from the
# compositor's record of its client, which must be the program.
wait_view() {
    local v i
    for ((i = 0; i < 100; i++)); do
        read -r -a v <<<"$(view)"
        [ ${#v[@]} -eq 6 ] && break
        sleep 0.1
    done
    [ ${#v[@]} -eq 6 ] || e2e_fail "no toplevel with app_id kelvra: $(cat "$dir/err.txt")"
    [ "$(readlink "/proc/${v[5]}/exe" 2>/dev/null)" = "$(readlink -f "$OUT/demo_desktop")" ] ||
        e2e_fail "the toplevel's client ${v[5]} is not demo_desktop"
    DEMO_PID=${v[5]}
}

# expect_screen LABEL X Y WIDTH HEIGHT K PX PY [FULLSCREEN]: the toplevel is
# at (X,Y) with WIDTHxHEIGHT (output pixels) and shows the frame scaled K at
# (PX,PY) on black, through sway's own capture of the output (grim). Waits
# (10 s at most) for the compositor and the next frames to get there.
expect_screen() {
    local label=$1 want="$2 $3 $4 $5 ${9:-1}" v i
    expected "$E2E_TMP/expected.png" "$4" "$5" "$6" "$7" "$8"
    for ((i = 0; i < 100; i++)); do
        read -r -a v <<<"$(view)"
        [ "${v[*]:0:5}" = "$want" ] &&
            grim -t ppm -g "$2,$3 $4x$5" "$E2E_TMP/shot.ppm" 2>/dev/null &&
            [ "$(compare -metric AE "$E2E_TMP/expected.png" "$E2E_TMP/shot.ppm" null: 2>&1)" = 0 ] &&
            return 0
        sleep 0.1
    done
    e2e_expect_eq "$label: place, size and fullscreen" "$want" "${v[*]:0:5}"
    e2e_compare "$E2E_TMP/expected.png" "$E2E_TMP/shot.ppm" "$label" ||
        e2e_fail "$label: the screen is not the frame x$6 at ($7,$8)"
}

# key KEY: a key press and release through a virtual keyboard (the first key
# of a new keyboard is lost without the delay).
key() {
    wtype -s 200 -k "$1" || e2e_fail "wtype $1 failed"
}

# expect_no_x_window: the X display got no window of the program's.
expect_no_x_window() {
    xdotool search --name '^Kelvra$' >/dev/null 2>&1 && e2e_fail "an X window was made"
    return 0
}

# expect_no_display WHAT: the run in DIR ended at the open: status 1, the
# banner and nothing more on standard output, the kit's line (if any) then
# "Unable to open display" on standard error.
expect_no_display() {
    local status
    (cd "$dir" && timeout 20 "$OUT/demo_desktop" >out.txt 2>err.txt)
    status=$?
    e2e_expect_eq "$1: exit status" 1 "$status"
    e2e_expect_file_eq "$1: standard output" "$DEMO_BANNER"$'\n' "$dir/out.txt"
    e2e_expect_eq "$1: last line of standard error" "Unable to open display" "$(tail -n 1 "$dir/err.txt")"
    [ "$(wc -l <"$dir/err.txt")" -le 2 ] || e2e_fail "$1: standard error: $(cat "$dir/err.txt")"
}

case $case in
sway | sway_with_x)
    if [ "$case" = sway_with_x ]; then
        e2e_xvfb 24
    else
        unset DISPLAY
    fi
    E2E_GEOMETRY=1920x1080 e2e_sway
    start
    wait_view
    expect_screen fullscreen 0 0 1920 1080 2 320 60 1
    if [ "$case" = sway ]; then
        key Escape
        demo_expect_quit_ending Escape "$dir"
    else
        expect_no_x_window
        swaymsg '[app_id=kelvra] kill' >/dev/null || e2e_fail "swaymsg kill failed"
        demo_expect_quit_ending "close request" "$dir"
    fi
    ;;
leave)
    unset DISPLAY
    E2E_GEOMETRY=1920x1080 e2e_sway 'for_window [app_id=kelvra] floating enable'
    start
    wait_view
    expect_screen fullscreen 0 0 1920 1080 2 320 60 1
    key F11
    # sway centres a floating window of the size the client picks.
    expect_screen "left fullscreen" 640 300 640 480 1 0 0 0
    swaymsg '[app_id=kelvra] resize set 1300 1000' >/dev/null || e2e_fail "swaymsg resize failed"
    read -r -a v <<<"$(view)"
    expect_screen resized "${v[0]}" "${v[1]}" 1300 1000 2 10 20 0
    key F11
    expect_screen "fullscreen again" 0 0 1920 1080 2 320 60 1
    key Escape
    demo_expect_quit_ending Escape "$dir"
    ;;
scale3)
    unset DISPLAY
    E2E_GEOMETRY=3840x2160 e2e_sway 'output HEADLESS-1 scale 3'
    start
    wait_view
    # sway's tree gives logical pixels; grim captures the output's.
    read -r -a v <<<"$(view)"
    e2e_expect_eq "logical size" "0 0 1280 720 1" "${v[*]:0:5}"
    expected "$E2E_TMP/expected.png" 3840 2160 4 640 120
    for ((i = 0; i < 100; i++)); do
        grim -t ppm "$E2E_TMP/shot.ppm" 2>/dev/null &&
            [ "$(compare -metric AE "$E2E_TMP/expected.png" "$E2E_TMP/shot.ppm" null: 2>&1)" = 0 ] &&
            break
        sleep 0.1
    done
    e2e_compare "$E2E_TMP/expected.png" "$E2E_TMP/shot.ppm" scale3 ||
        e2e_fail "the output does not show the frame x4 at (640,120) in its own pixels"
    key Escape
    demo_expect_quit_ending Escape "$dir"
    ;;
moving)
    unset DISPLAY
    E2E_GEOMETRY=1920x1080 e2e_sway
    libfaketime=$(dpkg -L libfaketime 2>/dev/null | grep '/libfaketime\.so\.1$' | head -n 1)
    [ -n "$libfaketime" ] || e2e_fail "no libfaketime.so.1"
    # libfaketime reads the instant from the file at every call: the run
    # opens at a whole second, then each step moves the clock.
    export FAKETIME_TIMESTAMP_FILE=$E2E_TMP/clock.txt FAKETIME_NO_CACHE=1
    echo "2030-01-01 00:00:00" >"$FAKETIME_TIMESTAMP_FILE"
    start "$libfaketime"
    wait_view
    for reading in 3.25 7.50 12.75; do
        # Replaced whole: a reader never sees it half written.
        printf '2030-01-01 00:00:%05.2f\n' "$reading" >"$E2E_TMP/clock.new" &&
            mv "$E2E_TMP/clock.new" "$FAKETIME_TIMESTAMP_FILE"
        expect_screen "at $reading s" 0 0 1920 1080 2 320 60 1
        # Away and back: sway repaints the whole output from the buffer
        # committed last, whichever of them it is.
        sleep 0.2
        swaymsg 'workspace 2' >/dev/null && swaymsg 'workspace 1' >/dev/null ||
            e2e_fail "cannot switch workspaces"
        sleep 0.2
        expect_screen "at $reading s, repainted" 0 0 1920 1080 2 320 60 1
    done
    unset FAKETIME_TIMESTAMP_FILE FAKETIME_NO_CACHE
    key Escape
    demo_expect_quit_ending Escape "$dir"
    ;;
full_run)
    unset DISPLAY
    E2E_GEOMETRY=1920x1080 e2e_sway
    demo_expect_full_run demo_desktop "$dir" 90
    ;;
paced)
    unset DISPLAY
    E2E_GEOMETRY=1920x1080 e2e_sway
    demo_expect_paced demo_desktop "$dir"
    start
    wait_view
    demo_expect_idle "$DEMO_PID" "$E2E_COMPOSITOR_PID"
    key Escape
    demo_expect_quit_ending Escape "$dir"
    ;;
lost)
    unset DISPLAY
    E2E_GEOMETRY=1920x1080 e2e_sway
    start
    wait_view
    expect_screen fullscreen 0 0 1920 1080 2 320 60 1
    kill -KILL "$E2E_COMPOSITOR_PID"
    for ((i = 0; i < 250; i++)); do
        [ -s "$dir/status.txt" ] && break
        sleep 0.02
    done
    wait "$DEMO_PIPELINE"
    e2e_expect_eq "lost compositor: exit status" 1 "$(cat "$dir/status.txt" 2>/dev/null)"
    e2e_expect_file_eq "lost compositor: standard error" \
        "demo_desktop: Wayland connection to wayland-1 broken"$'\n' "$dir/err.txt"
    e2e_expect_file_eq "lost compositor: standard output" \
        "$DEMO_BANNER"$'\n'"Set up, starting demo"$'\n' "$dir/out.txt"
    ;;
weston)
    unset DISPLAY
    e2e_need weston-screenshooter
    E2E_GEOMETRY=1920x1080 e2e_weston_wayland
    start
    expected "$E2E_TMP/expected.png" 1920 1080 2 320 60
    mkdir -p "$E2E_TMP/shots"
    for ((i = 0; i < 100; i++)); do
        rm -f "$E2E_TMP/shots/"*
        (cd "$E2E_TMP/shots" && weston-screenshooter >/dev/null 2>&1)
        shot=$(compgen -G "$E2E_TMP/shots/*.png" | head -n 1)
        [ -n "$shot" ] &&
            [ "$(compare -metric AE "$E2E_TMP/expected.png" "$shot" null: 2>&1)" = 0 ] && break
        sleep 0.2
    done
    [ -n "$shot" ] || e2e_fail "weston-screenshooter gave no picture"
    e2e_compare "$E2E_TMP/expected.png" "$shot" weston ||
        e2e_fail "weston's screen is not the frame x2 at (320,60)"
    # No seat, so no key: the run is ended through its timeout's PID.
    kill -TERM "$DEMO_TIMEOUT" 2>/dev/null
    wait "$DEMO_PIPELINE"
    ;;
forced)
    e2e_xvfb 24
    E2E_GEOMETRY=1920x1080 e2e_sway
    KELVRA_DISPLAY=x11 start
    DEMO_WIN=$(e2e_wait_window Kelvra) || e2e_fail "KELVRA_DISPLAY=x11: no X window"
    [ -z "$(view)" ] || e2e_fail "KELVRA_DISPLAY=x11: a Wayland toplevel was made"
    pid=$(xprop -id "$DEMO_WIN" _NET_WM_PID | sed -n 's/^_NET_WM_PID(CARDINAL) = \([0-9]*\)$/\1/p')
    DEMO_PID=$pid
    e2e_send_escape "$DEMO_WIN"
    demo_expect_quit_ending "KELVRA_DISPLAY=x11" "$dir"
    KELVRA_DISPLAY=wayland WAYLAND_DISPLAY=wayland-none expect_no_display "KELVRA_DISPLAY=wayland, no compositor"
    (unset DISPLAY && KELVRA_DISPLAY=x11 expect_no_display "KELVRA_DISPLAY=x11, no X display") || exit 1
    KELVRA_DISPLAY=kms expect_no_display "KELVRA_DISPLAY=kms"
    grep -qF 'KELVRA_DISPLAY must be wayland or x11' "$dir/err.txt" ||
        e2e_fail "KELVRA_DISPLAY=kms: no word of the values: $(cat "$dir/err.txt")"
    ;;
*) e2e_fail "unknown case $case" ;;
esac
e2e_pass
