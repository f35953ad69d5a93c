#!/usr/bin/env bash
# The clock pinned at chosen readings: the window shows exactly the frame
# that cube_frame renders for that angle; at 41 s the run ends at once.
. "$SRC/tests/e2e/lib.sh"
. "$SRC/tests/demo/common.sh"
e2e_init demo_e2e_pinned_clock
e2e_xvfb 24
dir=$(e2e_music_dir run)
cd "$dir" || e2e_fail "no run dir"
shim=$(e2e_preload_path "$OUT/clock_shim.so") || e2e_fail "cannot preload the clock shim"

# shows_frame READING: the window shows cube_frame's picture for READING.
shows_frame() {
    local reading=$1 id i
    "$OUT/cube_frame" "$reading" "$E2E_TMP/expected.ppm" || e2e_fail "cube_frame $reading"
    KELVRA_CLOCK_READING=$reading LD_PRELOAD=$shim \
        e2e_start "demo_$reading" timeout 30 "$OUT/demo_windowed"
    id=$(e2e_wait_window Kelvra) || e2e_fail "$reading: no window"
    # The window maps before its first frame arrives: give it a moment.
    for ((i = 0; i < 50; i++)); do
        e2e_screenshot "$id" "$E2E_TMP/shot.png" &&
            compare -metric AE "$E2E_TMP/expected.ppm" "$E2E_TMP/shot.png" null: 2>/dev/null && break
        sleep 0.1
    done
    e2e_compare "$E2E_TMP/expected.ppm" "$E2E_TMP/shot.png" "reading-$reading" ||
        e2e_fail "reading $reading: the window differs from cube_frame"
    e2e_send_escape "$id"
    e2e_expect_eq "$reading: exit status" 1 "$(e2e_wait_exit "$E2E_PID")"
}

shows_frame 3.25
shows_frame 40.999999 # the last reading that is shown

# ends_at_once [ARGS...]: at 41 s the first step ends the demo.
ends_at_once() {
    KELVRA_CLOCK_READING=41 LD_PRELOAD=$shim \
        timeout 30 "$OUT/demo_windowed" "$@" >out.txt 2>err.txt
    e2e_expect_eq "41 s $*: exit status" 0 "$?"
    e2e_expect_file_eq "41 s $*: standard output" "$DEMO_BANNER
Set up, starting demo
Foo
0 frames in 0.00 seconds (0.00 fps)
" out.txt
    e2e_expect_file_eq "41 s $*: standard error" "" err.txt
}
ends_at_once
ends_at_once --fullscreen -x 7 "test.xm" # arguments change nothing
e2e_pass
