#!/usr/bin/env bash
# demo_desktop.exe from the zip that build/windows.sh leaves in OUT, under
# wine on a private Xvfb of 1920x1080 with no window manager, in a wine
# prefix, HOME and run directory of the test's own:
#   wine.sh CASE   pinned | alt_f4 | full_run | no_device | no_module
# Wine's own processes run in the test's prefix under its own wineserver,
# which the test ends (wineserver -k) on exit.
. "$SRC/tests/e2e/lib.sh"
. "$SRC/tests/demo/common.sh"
. "$SRC/tools/deps.sh"
case=$1
e2e_init "windows_e2e_$case"
e2e_need wine wineserver wineboot xdotool faketime sox

zip=$OUT/kelvra-$(deps_project_version "$SRC")-windows-x64.zip
[ -f "$zip" ] || e2e_skip "no $zip (build/windows.sh $OUT builds it)"

E2E_GEOMETRY=1920x1080 e2e_xvfb 24
run=$E2E_TMP/run
mkdir -p "$run" "$E2E_TMP/home"
cd "$run" || e2e_fail "no run directory"
cmake -E tar xf "$zip" || e2e_fail "cannot unpack $zip"

# Wine's runtime prompts (Mono, Gecko) would wait for a click: off.
export WINEPREFIX=$E2E_TMP/prefix WINEDEBUG=-all HOME=$E2E_TMP/home
export WINEDLLOVERRIDES="mscoree,mshtml="
# The program's own sound output (WASAPI through wine's ALSA driver), not the
# dummy driver the native tests give SDL.
unset SDL_AUDIODRIVER
# Wine's processes of this prefix, whatever a case left running.
e2e_on_exit 'timeout 10 wineserver -k; timeout 10 wineserver -w'
# ALSA's default device: a file of the samples played, paced as a card would.
music=$E2E_TMP/music.raw
cat >"$HOME/.asoundrc" <<EOF
pcm.!default {
    type file
    slave.pcm "null"
    file "$music"
    format raw
}
EOF

# The prefix made and wine's own services started now, with the real clock,
# so that only the demo's process reads the pinned one.
# Wine's own making of a new prefix has failed now and then (2 of some 60
# runs) while others were made at once, in under a second and silently: it
# is tried once more, on a new prefix.
if ! timeout 120 wineboot -i >"$E2E_TMP/wineboot.log" 2>&1; then
    echo "wineboot failed once: $(tail -n 5 "$E2E_TMP/wineboot.log"); trying again"
    timeout 10 wineserver -k
    timeout 10 wineserver -w
    rm -rf "$WINEPREFIX"
    timeout 120 wineboot -i >"$E2E_TMP/wineboot.log" 2>&1 ||
        e2e_fail "wineboot failed: $(tail -n 5 "$E2E_TMP/wineboot.log")"
fi
timeout 60 wine cmd /c exit >/dev/null 2>&1 || e2e_fail "wine does not run cmd"

shim=$(e2e_preload_path "$OUT/clock_shim.so") || e2e_fail "cannot preload the clock shim"

# win_start [COMMAND...]: the demo started from the run directory through
# wine, under COMMAND (env, faketime) if given, with its standard output and
# error in $E2E_TMP/demo.out and .err; sets E2E_PID.
win_start() {
    e2e_start demo timeout 60 "$@" wine ./demo_desktop.exe
}

# win_lines FILE: FILE's lines as the program wrote them, the C runtime's
# CRLF line ends read as LF. Without wine's own line of a process torn down
# while another thread was in a call to its server (seen now and then under
# load when the program exits with SDL's audio thread running): wine's, not
# the program's.
win_lines() {
    tr -d '\r' <"$1" | grep -v '^wine client error:[^ ]*: sendmsg: '
}

# win_expect_ending WHAT STATUS OUT ERR: the demo's status and its two
# outputs, line ends as LF.
win_expect_ending() {
    e2e_expect_eq "$1: exit status" "$2" "$(e2e_wait_exit "$E2E_PID" 30)"
    e2e_expect_eq "$1: standard output" "$3" "$(win_lines "$E2E_TMP/demo.out")"
    e2e_expect_eq "$1: standard error" "$4" "$(win_lines "$E2E_TMP/demo.err")"
}

# win_window: the demo's window, focused (without a window manager, keys go
# to the focused window only).
win_window() {
    local id
    id=$(e2e_wait_window Kelvra 30) || e2e_fail "no window: $(cat "$E2E_TMP/demo.err")"
    xdotool windowfocus --sync "$id" || e2e_fail "cannot focus the window"
    echo "$id"
}

# win_expect_screen LABEL READING K X Y: the root window (the whole screen)
# is black with cube_frame's frame for READING at K times its size at X,Y.
win_expect_screen() {
    local i
    "$OUT/cube_frame" "$2" "$E2E_TMP/frame.ppm" || e2e_fail "cube_frame $2"
    convert -size 1920x1080 xc:black \( "$E2E_TMP/frame.ppm" -sample "$((100 * $3))%" \) \
        -geometry "+$4+$5" -composite "$E2E_TMP/expected.ppm" || e2e_fail "no expected screen"
    # The window maps before its first frame is drawn: give it a moment.
    for ((i = 0; i < 50; i++)); do
        e2e_screenshot root "$E2E_TMP/shot.png" &&
            compare -metric AE "$E2E_TMP/expected.ppm" "$E2E_TMP/shot.png" null: 2>/dev/null && return 0
        sleep 0.1
    done
    e2e_compare "$E2E_TMP/expected.ppm" "$E2E_TMP/shot.png" "$1" ||
        e2e_fail "$1: the screen is not cube_frame's frame x$3 at $4,$5 on black"
}

# win_expect_icon ID: the window's first icon (wine hands the program's on
# to X as _NET_WM_ICON) is the size of assets/kelvra.ico of that size, pixel
# for pixel (as ARGB words).
win_expect_icon() {
    local values width height index
    values=$(xprop -id "$1" -notype -f _NET_WM_ICON 32c '=$0+' _NET_WM_ICON | sed 's/^[^=]*=//; s/,//g')
    read -r width height _ <<<"$values"
    [[ ${width:-} =~ ^[0-9]+$ && ${height:-} =~ ^[0-9]+$ ]] || e2e_fail "the window has no icon"
    index=$(identify -format '%wx%h\n' "$SRC/assets/kelvra.ico" | grep -nx "${width}x$height" |
        cut -d: -f1 | head -n1)
    [ -n "$index" ] || e2e_fail "the window's icon is ${width}x$height, a size kelvra.ico lacks"
    convert "$SRC/assets/kelvra.ico[$((index - 1))]" rgba:- | od -An -v -tu1 |
        awk '{ for (i = 1; i <= NF; i++) b[n++] = $i }
            END { for (i = 0; i < n; i += 4) printf "%.0f\n", b[i + 3] * 16777216 + b[i] * 65536 + b[i + 1] * 256 + b[i + 2] }' \
            >"$E2E_TMP/icon.expected"
    tr ' ' '\n' <<<"$values" | sed -n "3,$((2 + width * height))p" >"$E2E_TMP/icon.actual"
    cmp -s "$E2E_TMP/icon.expected" "$E2E_TMP/icon.actual" ||
        e2e_fail "the window's ${width}x$height icon is not kelvra.ico's"
}

started=$DEMO_BANNER$'\n'"Set up, starting demo"
case $case in
pinned)
    # At a pinned 0.25 s the screen is the frame x2, centred; Escape ends it.
    win_start env KELVRA_CLOCK_READING=0.25 LD_PRELOAD="$shim"
    id=$(win_window)
    win_expect_screen pinned 0.25 2 320 60
    win_expect_icon "$id"
    xdotool key Escape
    win_expect_ending Escape 1 "$started" "ptc_cleanup_callback()"
    ;;
alt_f4)
    # F11 makes a 640x480 window of the frame at its own size, and F11 again
    # fills the screen; Alt+F4 then takes the Escape ending.
    win_start env KELVRA_CLOCK_READING=0.5 LD_PRELOAD="$shim"
    id=$(win_window)
    win_expect_screen fullscreen 0.5 2 320 60
    xdotool key F11
    for ((i = 0; i < 100; i++)); do
        [ "$(e2e_window_size "$id")" = 640x480 ] && break
        sleep 0.1
    done
    e2e_expect_eq "F11: the window's size" 640x480 "$(e2e_window_size "$id")"
    e2e_screenshot "$id" "$E2E_TMP/window.png" || e2e_fail "no screenshot of the window"
    "$OUT/cube_frame" 0.5 "$E2E_TMP/frame.ppm" || e2e_fail "cube_frame 0.5"
    for ((i = 0; i < 50; i++)); do
        compare -metric AE "$E2E_TMP/frame.ppm" "$E2E_TMP/window.png" null: 2>/dev/null && break
        sleep 0.1
        e2e_screenshot "$id" "$E2E_TMP/window.png"
    done
    e2e_compare "$E2E_TMP/frame.ppm" "$E2E_TMP/window.png" window ||
        e2e_fail "F11: the window does not show the frame at its own size"
    xdotool windowfocus --sync "$id" key F11
    win_expect_screen back 0.5 2 320 60
    xdotool windowfocus --sync "$id" key alt+F4
    win_expect_ending Alt+F4 1 "$started" "ptc_cleanup_callback()"
    ;;
full_run)
    # The clock twenty times as fast: the four lines after 40 to 41 s, and
    # the music in ALSA's file (32-bit float stereo, as wine hands it on).
    win_start faketime -f '+0 x20'
    e2e_expect_eq "full run: exit status" 0 "$(e2e_wait_exit "$E2E_PID" 60)"
    e2e_expect_eq "full run: standard error" "" "$(win_lines "$E2E_TMP/demo.err")"
    win_lines "$E2E_TMP/demo.out" >"$E2E_TMP/lines.txt"
    e2e_expect_eq "full run: the first three lines" "$started"$'\n'Foo "$(head -n 3 "$E2E_TMP/lines.txt")"
    demo_expect_stats "$E2E_TMP/lines.txt"
    [ "$DEMO_FRAMES" -gt 0 ] || e2e_fail "full run: no frames shown"
    awk -v s="$DEMO_SECONDS" 'BEGIN { exit !(s >= 39.9 && s < 41.1) }' ||
        e2e_fail "full run: $DEMO_SECONDS seconds, not 40 to 41"
    [ -s "$music" ] || e2e_fail "full run: nothing reached the sound device"
    stat=$(sox -t raw -r 44100 -e floating-point -b 32 -c 2 -L "$music" -n stat 2>&1)
    rms=$(sed -n 's/^RMS *amplitude: *//p' <<<"$stat")
    length=$(sed -n 's/^Length (seconds): *//p' <<<"$stat")
    # How much of it reaches the file depends on how fast the machine decodes
    # at twenty times the pace: 12 to 42 s of music here, on 2 to 15 cores.
    awk -v r="$rms" -v l="$length" 'BEGIN { exit !(r > 0.02 && r < 1 && l > 2) }' ||
        e2e_fail "full run: no music in the sound device's file (RMS $rms over $length s)"
    ;;
no_device)
    # No sound driver at all, as on a machine without an audio endpoint.
    timeout 60 wine reg add 'HKCU\Software\Wine\Drivers' /v Audio /d '' /f >/dev/null 2>&1 ||
        e2e_fail "cannot turn wine's sound drivers off"
    win_start
    win_expect_ending "no device" 1 "$DEMO_BANNER" "Sound init error"
    ;;
no_module)
    rm "$run/test.xm"
    win_start
    win_expect_ending "no test.xm" 1 "$DEMO_BANNER" "Sound load error"
    ;;
*)
    e2e_fail "unknown case $case"
    ;;
esac
e2e_pass
