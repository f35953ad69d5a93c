#!/usr/bin/env bash
# Start-up failures: each prints the banner and its own message, ends with
# status 1 and never shows a window.
. "$SRC/tests/e2e/lib.sh"
. "$SRC/tests/demo/common.sh"
e2e_init demo_e2e_start_failures
e2e_xvfb 24

# expect_failure LABEL DIR MESSAGE [ENV...]: runs the demo in DIR.
expect_failure() {
    local label=$1 dir=$2 message=$3
    shift 3
    (cd "$dir" && env "$@" timeout 20 "$OUT/demo_windowed" >"$E2E_TMP/out" 2>"$E2E_TMP/err")
    local status=$?
    e2e_expect_eq "$label: exit status" 1 "$status"
    e2e_expect_file_eq "$label: standard output" "$DEMO_BANNER"$'\n' "$E2E_TMP/out"
    e2e_expect_file_eq "$label: standard error" "$message" "$E2E_TMP/err"
    [ -z "$(xdotool search --name '^Kelvra$' 2>/dev/null)" ] || e2e_fail "$label: a window appeared"
}

module=$OUT/test.xm
mk() { mkdir -p "$E2E_TMP/$1" && echo "$E2E_TMP/$1"; }

expect_failure "no test.xm" "$(mk missing)" "Sound load error"$'\n'
d=$(mk empty) && : >"$d/test.xm" && expect_failure "empty file" "$d" "Sound load error"$'\n'
d=$(mk random) && head -c 8192 /dev/urandom >"$d/test.xm" &&
    expect_failure "random bytes" "$d" "Sound load error"$'\n'
d=$(mk cut_header) && head -c 60 "$module" >"$d/test.xm" &&
    expect_failure "cut inside its header" "$d" "Sound load error"$'\n'
d=$(mk directory) && mkdir "$d/test.xm" && expect_failure "a directory" "$d" "Sound load error"$'\n'
d=$(mk huge) && cp "$module" "$d/test.xm" && truncate -s $((64 * 1024 * 1024 + 1)) "$d/test.xm" &&
    expect_failure "over 64 MiB" "$d" "Sound load error"$'\n'
d=$(mk unreadable) && cp "$module" "$d/test.xm" && chmod 000 "$d/test.xm"
if [ "$(id -u)" != 0 ]; then
    expect_failure "unreadable" "$d" "Sound load error"$'\n'
fi

expect_failure "no audio output" "$(e2e_music_dir noaudio)" "Sound init error"$'\n' \
    SDL_AUDIODRIVER=nonexistent

# No display: the music has started, the frame buffer is there, the display
# is not; "Set up, starting demo" never comes.
expect_failure "DISPLAY unset" "$(e2e_music_dir nodisplay)" "Unable to open display"$'\n' -u DISPLAY
expect_failure "no server on the display" "$(e2e_music_dir noserver)" "Unable to open display"$'\n' \
    DISPLAY="$(e2e_unused_display)"

# A module cut after its header loads and plays what there is: the demo runs
# to its end as usual.
d=$(mk cut_late) && head -c 3000 "$module" >"$d/test.xm"
(cd "$d" && timeout 60 faketime -f '+0 x20' "$OUT/demo_windowed" >"$E2E_TMP/out" 2>"$E2E_TMP/err")
e2e_expect_eq "module cut late: exit status" 0 "$?"
e2e_expect_eq "module cut late: lines" 4 "$(wc -l <"$E2E_TMP/out")"
e2e_pass
