# What the display kit's end-to-end tests share: running the display check
# and comparing its window with the pattern. Source after tests/e2e/lib.sh.

# Sanitized builds: X keeps allocations until exit.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}

DISPLAY_CHECK=$OUT/display_check

# display_start: starts the display check on $DISPLAY (stdout and stderr in
# $E2E_TMP/check.out and check.err, PID in E2E_PID) and waits for its
# window; sets DISPLAY_WINDOW.
display_start() {
    e2e_start check "$DISPLAY_CHECK"
    DISPLAY_WINDOW=$(e2e_wait_window Kelvra) || {
        cat "$E2E_TMP/check.err" >&2
        e2e_fail "no window named Kelvra"
    }
}

# display_expect_pattern LABEL RED_BITS GREEN_BITS BLUE_BITS: the check's
# window shows the pattern pixel for pixel, as a screen with that many bits
# a channel shows it. Takes a few shots: the first frame may not be up yet.
display_expect_pattern() {
    local label=$1 i
    "$DISPLAY_CHECK" --expect "$E2E_TMP/expected.ppm" "$2" "$3" "$4" ||
        e2e_fail "cannot write the expected image"
    for ((i = 0; i < 10; i++)); do
        e2e_screenshot "$DISPLAY_WINDOW" "$E2E_TMP/shot.png" || e2e_fail "no screenshot"
        e2e_compare "$E2E_TMP/expected.ppm" "$E2E_TMP/shot.png" "$label" 2>/dev/null && return 0
        sleep 0.2
    done
    e2e_compare "$E2E_TMP/expected.ppm" "$E2E_TMP/shot.png" "$label" ||
        e2e_fail "the window does not show the pattern"
}

# display_escape: sends Escape to the check, which must then end with status
# 1, "ptc_cleanup_callback()\n" alone on stderr, nothing on stdout, and no
# shared memory segment of its own left.
display_escape() {
    local status
    e2e_send_escape "$DISPLAY_WINDOW" 2>/dev/null
    status=$(e2e_wait_exit "$E2E_PID" 10)
    e2e_expect_eq "exit status after Escape" 1 "$status"
    e2e_expect_file_eq "standard error after Escape" "ptc_cleanup_callback()"$'\n' "$E2E_TMP/check.err"
    e2e_expect_file_eq "standard output after Escape" "" "$E2E_TMP/check.out"
    e2e_no_shm_left "$E2E_PID" || e2e_fail "shared memory left after Escape"
}

# display_expect_refused [COMMAND PREFIX...]: the check, run on $DISPLAY
# (through the prefix, e.g. unshare), prints "Unable to open display\n"
# alone on stderr, nothing on stdout, ends with status 1 and leaves no
# window and no shared memory segment.
display_expect_refused() {
    local status
    e2e_start check "$@" "$DISPLAY_CHECK"
    status=$(e2e_wait_exit "$E2E_PID" 20)
    e2e_expect_eq "exit status" 1 "$status"
    e2e_expect_file_eq "standard error" "Unable to open display"$'\n' "$E2E_TMP/check.err"
    e2e_expect_file_eq "standard output" "" "$E2E_TMP/check.out"
    e2e_no_shm_left "$E2E_PID" || e2e_fail "shared memory left"
}
