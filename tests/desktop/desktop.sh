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
#   desktop.sh icewm          icewm, which keeps the fullscreen size on
#                             leaving: F11 gives 640x480 all the same, a
#                             minimum size of 640x480, F11 back
#   desktop.sh wm_gone        openbox killed (SIGKILL) mid-run: F11 leaves
#                             for 640x480 at the monitor's centre, and back
#   desktop.sh wm_ended       openbox ended (SIGTERM), leaving the window at
#                             its normal size: F11 to fullscreen, and back
#   desktop.sh wm_late        openbox started after the demo: F11 leaves
#                             fullscreen and goes back
#   desktop.sh wm_replaced    openbox killed, icewm started: F11 gives 640x480
#   desktop.sh module         kelvra MODULE beside a test.xm: MODULE's samples
#                             reach the sound layer, as libopenmpt decodes
#                             them, not test.xm's
#   desktop.sh refused        kelvra MODULE missing, not a module, a
#                             directory: the banner, "Sound load error", 1
#   desktop.sh options        --help and --version (standard output, 0),
#                             an unknown option or two modules (2)
#   desktop.sh log_order      kelvra and demo_windowed into one log with
#                             standard error: the lines in the order written
#                             at Escape, and none lost to SIGINT in a pipe;
#                             demo_fullscreen's banner before its refusal
#   desktop.sh huge           no window manager, the window made 3000x2000
#                             and 32767x32767 on a 1920x1080 screen: the
#                             images stay the screen's x2 picture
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

# wm NAME COMMAND...: starts a window manager and waits until it has
# announced itself (wmctrl -m names it); sets WM_PID.
wm() {
    local name=$1 i
    shift
    e2e_need "$1" wmctrl
    e2e_start "$1" "$@"
    WM_PID=$E2E_PID
    for ((i = 0; i < 100; i++)); do
        wmctrl -m 2>/dev/null | grep -q "^Name: $name" && return 0
        sleep 0.1
    done
    e2e_fail "$name did not start: $(cat "$E2E_TMP/$1.err")"
}

# wm_kill SIGNAL: ends the window manager of wm (by its PID) and waits until
# its check window has gone.
wm_kill() {
    local i
    kill "-$1" "$WM_PID" || e2e_fail "cannot end the window manager"
    for ((i = 0; i < 100; i++)); do
        wmctrl -m >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    e2e_fail "the window manager did not end"
}

# expect_left_fullscreen LABEL: F11 has given a 640x480 window showing the
# frame x1, out of the fullscreen state.
expect_left_fullscreen() {
    local g
    read -r -a g <<<"$(place_at_size 640 480)"
    expect_screen "$1" "${g[0]}" "${g[1]}" 640 480 1 0 0
    xprop -id "$DEMO_WIN" _NET_WM_STATE | grep -q '_NET_WM_STATE_FULLSCREEN' &&
        e2e_fail "$1: still fullscreen"
    return 0
}

# expect_images LABEL WIDTH HEIGHT: the program's shared images (three) are
# each WIDTHxHEIGHT pixels of 4 bytes.
expect_images() {
    local want=$(($2 * $3 * 4)) sizes i
    for ((i = 0; i < 50; i++)); do
        sizes=$(awk -v pid="$DEMO_PID" '$5 == pid { print $4 }' /proc/sysvipc/shm | sort -u)
        [ "$sizes" = "$want" ] && return 0
        sleep 0.1
    done
    e2e_fail "$1: shared images of $sizes bytes, not $want ($2x$3)"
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
icewm)
    E2E_GEOMETRY=1920x1080 e2e_xvfb 24
    wm IceWM icewm
    start
    expect_screen fullscreen 0 0 1920 1080 2 320 60
    expect_fullscreen_state
    xprop -id "$DEMO_WIN" WM_NORMAL_HINTS | grep -qF 'program specified minimum size: 640 by 480' ||
        e2e_fail "no minimum size: $(xprop -id "$DEMO_WIN" WM_NORMAL_HINTS)"
    key F11
    expect_left_fullscreen "left fullscreen"
    key F11
    expect_screen "fullscreen again" 0 0 1920 1080 2 320 60
    key Escape
    demo_expect_quit_ending Escape "$dir"
    ;;
wm_gone | wm_ended | wm_late | wm_replaced)
    E2E_GEOMETRY=1920x1080 e2e_xvfb 24
    [ "$case" = wm_late ] || wm Openbox openbox --sm-disable
    start
    expect_screen fullscreen 0 0 1920 1080 2 320 60
    case $case in
    wm_gone) wm_kill KILL ;;
    wm_ended) wm_kill TERM ;;
    wm_late) wm Openbox openbox --sm-disable ;;
    wm_replaced) wm_kill KILL && wm IceWM icewm ;;
    esac
    if [ "$case" = wm_ended ]; then
        # openbox gave the window back at its normal size.
        expect_screen "after the change" 640 300 640 480 1 0 0
        key F11
        expect_screen fullscreen 0 0 1920 1080 2 320 60
        key F11
        expect_screen "left fullscreen" 640 300 640 480 1 0 0
    else
        expect_screen "after the change" 0 0 1920 1080 2 320 60
        # A manager that adopts the window gives it no focus: a user clicks.
        [ "$case" = wm_gone ] || xdotool windowactivate --sync "$DEMO_WIN" ||
            e2e_fail "cannot activate the window"
        key F11
        if [ "$case" = wm_gone ]; then
            expect_screen "left fullscreen" 640 300 640 480 1 0 0
        else
            expect_left_fullscreen "left fullscreen"
        fi
        key F11
        expect_screen "fullscreen again" 0 0 1920 1080 2 320 60
    fi
    e2e_send_escape "$DEMO_WIN"
    demo_expect_quit_ending Escape "$dir"
    ;;
module)
    e2e_need sox
    E2E_GEOMETRY=1024x768 e2e_xvfb 24
    module=$E2E_TMP/other.xm
    demo_other_module "$OUT/test.xm" "$module" || e2e_fail "cannot make other.xm"
    raw=$E2E_TMP/audio.raw
    bytes=$((44100 * 4)) # one second
    wait_bytes=$((bytes + 8 * 4096))
    (cd "$dir" && SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$raw exec timeout 60 "$OUT/kelvra" \
        "$module" >"$E2E_TMP/out" 2>"$E2E_TMP/err") &
    runner=$!
    DEMO_WIN=$(e2e_wait_window Kelvra 20) || e2e_fail "no window: $(cat "$E2E_TMP/err")"
    for ((i = 0; i < 200; i++)); do
        [ "$(stat -c %s "$raw" 2>/dev/null || echo 0)" -ge "$wait_bytes" ] && break
        sleep 0.05
    done
    e2e_send_escape "$DEMO_WIN"
    wait "$runner"
    e2e_expect_eq "exit status" 1 "$?"
    e2e_expect_file_eq "standard error" "ptc_cleanup_callback()"$'\n' "$E2E_TMP/err"
    "$OUT/module_decode" "$module" 1 "$E2E_TMP/other.raw" &&
        "$OUT/module_decode" "$OUT/test.xm" 1 "$E2E_TMP/test.raw" || e2e_fail "module_decode failed"
    cmp -s -n "$bytes" "$E2E_TMP/test.raw" "$E2E_TMP/other.raw" &&
        e2e_fail "other.xm's first second sounds like test.xm's"
    demo_expect_played "$raw" "$E2E_TMP/other.raw" "$bytes"
    ;;
refused)
    E2E_GEOMETRY=1024x768 e2e_xvfb 24
    head -c 8192 /dev/urandom >"$E2E_TMP/random.xm"
    mkdir "$E2E_TMP/folder.xm"
    for module in "$E2E_TMP/missing.xm" "$E2E_TMP/random.xm" "$E2E_TMP/folder.xm"; do
        (cd "$dir" && timeout 20 "$OUT/kelvra" "$module" >"$E2E_TMP/out" 2>"$E2E_TMP/err")
        e2e_expect_eq "$module: exit status" 1 "$?"
        e2e_expect_file_eq "$module: standard output" "$DEMO_BANNER"$'\n' "$E2E_TMP/out"
        e2e_expect_file_eq "$module: standard error" "Sound load error"$'\n' "$E2E_TMP/err"
    done
    [ -z "$(xdotool search --name '^Kelvra$' 2>/dev/null)" ] || e2e_fail "a window appeared"
    ;;
options)
    version=$(sed -n 's/^project(kelvra VERSION \([^ )]*\).*/\1/p' "$SRC/CMakeLists.txt")
    # PROGRAM ARGS|STATUS|FIRST LINE OF STANDARD OUTPUT|STANDARD ERROR'S LINES
    while IFS='|' read -r args want first errs; do
        read -r -a argv <<<"$args"
        (cd "$dir" && timeout 20 "$OUT/${argv[0]}" "${argv[@]:1}" >"$E2E_TMP/out" 2>"$E2E_TMP/err")
        e2e_expect_eq "$args: exit status" "$want" "$?"
        e2e_expect_eq "$args: standard output" "$first" "$(head -n 1 "$E2E_TMP/out")"
        e2e_expect_eq "$args: lines on standard error" "$errs" "$(wc -l <"$E2E_TMP/err")"
    done <<EOC
kelvra --help|0|Usage: kelvra [MODULE]|0
demo_desktop --help|0|Usage: demo_desktop [MODULE]|0
kelvra --version|0|kelvra (Kelvra) $version|0
demo_desktop --version|0|demo_desktop (Kelvra) $version|0
kelvra --fullscreen|2||2
kelvra a.xm b.xm|2||2
EOC
    grep -q -- '--version' "$E2E_TMP/out" && e2e_fail "the usage line is on standard output"
    (cd "$dir" && "$OUT/kelvra" --help >"$E2E_TMP/out")
    grep -qF 'MODULE is the music to play' "$E2E_TMP/out" || e2e_fail "--help does not say MODULE"
    ;;
log_order)
    E2E_GEOMETRY=1024x768 e2e_xvfb 24
    # demo_fullscreen, refused the screen (Xvfb has no DGA): the banner
    # comes before the refusal.
    (cd "$dir" && timeout 30 "$OUT/demo_fullscreen" >"$E2E_TMP/log" 2>&1)
    e2e_expect_file_eq "demo_fullscreen: the log when refused" \
        "$DEMO_BANNER"$'\n'"Unable to open display"$'\n' "$E2E_TMP/log"
    for program in kelvra demo_windowed; do
        # Escape, standard output and standard error into one file.
        (cd "$dir" && KELVRA_CLOCK_READING=$reading LD_PRELOAD=$shim exec timeout 30 \
            "$OUT/$program" >"$E2E_TMP/log" 2>&1) &
        runner=$!
        DEMO_WIN=$(e2e_wait_window Kelvra 20) || e2e_fail "$program: no window"
        e2e_send_escape "$DEMO_WIN"
        wait "$runner"
        e2e_expect_file_eq "$program: the log at Escape" \
            "$DEMO_BANNER"$'\n'"Set up, starting demo"$'\n'"ptc_cleanup_callback()"$'\n' "$E2E_TMP/log"
        # SIGINT while the output goes through a pipe.
        rm -f "$E2E_TMP/pid"
        (
            cd "$dir" || exit
            KELVRA_CLOCK_READING=$reading LD_PRELOAD=$shim timeout 30 "$OUT/$program" 2>&1 &
            echo $! >"$E2E_TMP/pid"
            wait
        ) | cat >"$E2E_TMP/log" &
        runner=$!
        DEMO_WIN=$(e2e_wait_window Kelvra 20) || e2e_fail "$program: no window"
        # timeout passes the signal on to the program.
        kill -INT "$(cat "$E2E_TMP/pid")" || e2e_fail "$program: cannot send SIGINT"
        wait "$runner"
        e2e_expect_file_eq "$program: the log after SIGINT" \
            "$DEMO_BANNER"$'\n'"Set up, starting demo"$'\n' "$E2E_TMP/log"
    done
    ;;
huge)
    E2E_GEOMETRY=1920x1080 e2e_xvfb 24
    start
    expect_screen monitor 0 0 1920 1080 2 320 60
    expect_images monitor 1280 960
    for size in "3000 2000" "32767 32767"; do
        read -r -a g <<<"$size"
        xdotool windowsize "$DEMO_WIN" "${g[0]}" "${g[1]}" || e2e_fail "xdotool windowsize failed"
        place_at_size "${g[0]}" "${g[1]}" >/dev/null
        sleep 0.3 # a few frames at the new size
        expect_images "${g[0]}x${g[1]}" 1280 960
    done
    xdotool windowsize "$DEMO_WIN" 1920 1080 || e2e_fail "xdotool windowsize failed"
    expect_screen "back to the screen's size" 0 0 1920 1080 2 320 60
    e2e_send_escape "$DEMO_WIN"
    demo_expect_quit_ending Escape "$dir"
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
