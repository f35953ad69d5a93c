#!/usr/bin/env bash
# demo_windowed on desktops as users run it.
#   desktop.sh openbox   Xvfb under the openbox window manager: the picture
#                        through the decorations, the window's identity, the
#                        close request ending the run as Escape does, a full
#                        run
#   desktop.sh weston    weston's headless compositor (pixman) with Xwayland:
#                        the picture, Escape, a full run
. "$SRC/tests/e2e/lib.sh"
. "$SRC/tests/demo/common.sh"
desktop=$1
e2e_init "display_e2e_desktop_$desktop"
shim=$(e2e_preload_path "$OUT/clock_shim.so") || e2e_fail "cannot preload the clock shim"

# pinned_start READING: demo_windowed with its clock pinned (below).
pinned_start() {
    demo_pinned_start demo_windowed "$dir" "$1" "$shim"
    WIN=$DEMO_WIN
}

# shot FILE: what the screen shows of the window: under a window manager the
# root's pixels at the window's place (through the decorations), else the
# window's own.
shot() {
    local x y
    if [ "$desktop" = openbox ]; then
        x=$(xwininfo -id "$WIN" | sed -n 's/^ *Absolute upper-left X: *//p')
        y=$(xwininfo -id "$WIN" | sed -n 's/^ *Absolute upper-left Y: *//p')
        e2e_screenshot root "$E2E_TMP/root.png" &&
            "$E2E_CONVERT" "$E2E_TMP/root.png" -crop "640x480+$x+$y" +repage "png:$1"
    else
        e2e_screenshot "$WIN" "$1"
    fi
}

# expect_picture READING: the screen shows cube_frame's picture for READING.
expect_picture() {
    local i
    "$OUT/cube_frame" "$1" "$E2E_TMP/expected.ppm" || e2e_fail "cube_frame $1"
    # A window manager maps the window only once it has framed it, which a
    # loaded machine may take a while to do.
    for ((i = 0; i < 100; i++)); do
        xwininfo -id "$WIN" | grep -q 'Map State: IsViewable' && break
        sleep 0.1
    done
    for ((i = 0; i < 100; i++)); do
        shot "$E2E_TMP/shot.png" && [ "$(e2e_image_size "$E2E_TMP/shot.png")" = 640x480 ] &&
            [ "$(compare -metric AE "$E2E_TMP/expected.ppm" "$E2E_TMP/shot.png" null: 2>&1)" = 0 ] &&
            return 0
        sleep 0.1
    done
    e2e_compare "$E2E_TMP/expected.ppm" "$E2E_TMP/shot.png" "$desktop-reading-$1" ||
        e2e_fail "reading $1: the screen differs from cube_frame" \
            "($(xwininfo -id "$WIN" | sed -n 's/^ *Map State: //p');" \
            "demo $(kill -0 "$DEMO_PID" 2>/dev/null && echo running || echo gone))"
}

dir=$(e2e_music_dir run) || e2e_fail "no run dir"
case $desktop in
openbox)
    e2e_xvfb 24
    e2e_openbox
    pinned_start 3.25
    expect_picture 3.25
    demo_expect_identity "$WIN" demo_windowed
    # As the close button does.
    wmctrl -c Kelvra || e2e_fail "wmctrl -c Kelvra failed"
    demo_expect_quit_ending "close request" "$dir"
    ;;
weston)
    e2e_weston
    pinned_start 3.25
    expect_picture 3.25
    # XTEST keys reach nothing under weston (no seat): a sent press does.
    e2e_send_escape "$WIN" 2>/dev/null
    demo_expect_quit_ending Escape "$dir"
    ;;
*) e2e_fail "unknown desktop $desktop" ;;
esac
demo_expect_full_run demo_windowed "$dir" 60
e2e_pass
