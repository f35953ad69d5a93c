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
e2e_init "display_desktop_$desktop"
shim=$(e2e_preload_path "$OUT/clock_shim.so") || e2e_fail "cannot preload the clock shim"

# openbox_start: an Xvfb with openbox managing it, once the window manager
# has announced itself.
openbox_start() {
    local i
    command -v openbox >/dev/null && command -v wmctrl >/dev/null || e2e_fail "no openbox or wmctrl"
    e2e_xvfb 24
    e2e_start openbox openbox --sm-disable
    for ((i = 0; i < 100; i++)); do
        wmctrl -m 2>/dev/null | grep -q '^Name: Openbox' && return 0
        sleep 0.1
    done
    e2e_fail "openbox did not start: $(cat "$E2E_TMP/openbox.err")"
}

# weston_start: weston headless with Xwayland; exports DISPLAY (Xwayland
# itself starts on the first X connection).
weston_start() {
    local log=$E2E_TMP/weston.log i
    command -v weston >/dev/null && command -v Xwayland >/dev/null || e2e_fail "no weston or Xwayland"
    export XDG_RUNTIME_DIR=$E2E_TMP/xdg
    mkdir -m 700 "$XDG_RUNTIME_DIR" || e2e_fail "no runtime dir"
    weston --backend=headless-backend.so --use-pixman --width=1024 --height=768 --xwayland \
        --socket=wayland-kelvra --idle-time=0 --log="$log" >"$E2E_TMP/weston.out" 2>&1 </dev/null &
    XS_SERVERS+=("$!")  # stopped with TERM, so that it takes Xwayland along
    for ((i = 0; i < 100; i++)); do
        DISPLAY=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$log" 2>/dev/null)
        [ -n "$DISPLAY" ] && export DISPLAY && return 0
        sleep 0.1
    done
    e2e_fail "weston gave no X display: $(tail -n 5 "$log")"
}

# pinned_start READING: demo_windowed with its clock pinned, standard output
# through a pipe into $dir/out.txt; sets WIN, and DEMO_PID from the window's
# _NET_WM_PID (which must be the program's).
pinned_start() {
    local pid
    rm -f "$dir/status.txt"
    (
        cd "$dir" || exit
        KELVRA_CLOCK_READING=$1 LD_PRELOAD=$shim \
            timeout 30 "$OUT/demo_windowed" 2>err.txt
        echo $? >status.txt
    ) | cat >"$dir/out.txt" &
    PIPELINE=$!
    WIN=$(e2e_wait_window Kelvra) || e2e_fail "no window: $(cat "$dir/err.txt")"
    pid=$(xprop -id "$WIN" _NET_WM_PID | sed -n 's/^_NET_WM_PID(CARDINAL) = \([0-9]*\)$/\1/p')
    [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$(readlink -f "$OUT/demo_windowed")" ] ||
        e2e_fail "_NET_WM_PID '$pid' is not demo_windowed's"
    DEMO_PID=$pid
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

# expect_identity: the names, the class, the process and its machine.
expect_identity() {
    local props
    props=$(xprop -id "$WIN")
    grep -qxF 'WM_NAME(STRING) = "Kelvra"' <<<"$props" || e2e_fail "no Latin-1 name: $props"
    grep -qxF '_NET_WM_NAME(UTF8_STRING) = "Kelvra"' <<<"$props" || e2e_fail "no UTF-8 name: $props"
    grep -qxF 'WM_CLASS(STRING) = "demo_windowed", "Kelvra"' <<<"$props" ||
        e2e_fail "no class: $props"
    grep -qxF "WM_CLIENT_MACHINE(STRING) = \"$(uname -n)\"" <<<"$props" ||
        e2e_fail "no client machine: $props"
    grep -qF 'WM_PROTOCOLS(ATOM): protocols  WM_DELETE_WINDOW' <<<"$props" ||
        e2e_fail "no WM_DELETE_WINDOW: $props"
}

# expect_quit_ending WHAT: the run ended as on Escape: status 1, the hook's
# line alone on standard error, what was printed still through the pipe,
# no segment of the program's left.
expect_quit_ending() {
    local i
    for ((i = 0; i < 500; i++)); do
        [ -s "$dir/status.txt" ] && break
        sleep 0.02
    done
    wait "$PIPELINE"
    e2e_expect_eq "$1: exit status" 1 "$(cat "$dir/status.txt" 2>/dev/null)"
    e2e_expect_file_eq "$1: standard error" "ptc_cleanup_callback()"$'\n' "$dir/err.txt"
    e2e_expect_file_eq "$1: standard output" "$DEMO_BANNER"$'\n'"Set up, starting demo"$'\n' \
        "$dir/out.txt"
    e2e_no_shm_left "$DEMO_PID" || e2e_fail "$1: shared memory left"
}

# expect_full_run: a whole run, the clock sped up twenty times, is clean.
expect_full_run() {
    (cd "$dir" && timeout 60 faketime -f '+0 x20' "$OUT/demo_windowed" >out.txt 2>err.txt)
    e2e_expect_eq "full run: exit status" 0 "$?"
    e2e_expect_file_eq "full run: standard error" "" "$dir/err.txt"
    e2e_expect_eq "full run: line 3" Foo "$(sed -n 3p "$dir/out.txt")"
    demo_expect_stats "$dir/out.txt"
    [ "$DEMO_FRAMES" -gt 0 ] || e2e_fail "full run: no frames shown"
}

dir=$(e2e_music_dir run) || e2e_fail "no run dir"
case $desktop in
openbox)
    openbox_start
    pinned_start 3.25
    expect_picture 3.25
    expect_identity
    # As the close button does.
    wmctrl -c Kelvra || e2e_fail "wmctrl -c Kelvra failed"
    expect_quit_ending "close request"
    ;;
weston)
    weston_start
    pinned_start 3.25
    expect_picture 3.25
    # XTEST keys reach nothing under weston (no seat): a sent press does.
    e2e_send_escape "$WIN" 2>/dev/null
    expect_quit_ending Escape
    ;;
*) e2e_fail "unknown desktop $desktop" ;;
esac
expect_full_run
e2e_pass
