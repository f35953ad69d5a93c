#!/usr/bin/env bash
# On a terminal, a bar with the frames done, the rate and the time left,
# ending at the whole count; then the same end line as elsewhere.
. "$SRC/tests/e2e/lib.sh"
. "$SRC/tests/record/common.sh"
e2e_init record_e2e_progress
record_need_ffmpeg
command -v script >/dev/null || e2e_skip "needs script (util-linux) for a terminal"
dir=$(e2e_music_dir run)
cd "$dir" || e2e_fail "no run dir"
# script gives the program a terminal and copies what it writes to a file.
timeout 300 script -qefc "'$OUT/demo_record' --fps 3 demo.mkv" "$E2E_TMP/tty.txt" >/dev/null ||
    e2e_fail "status $?: $(cat "$E2E_TMP/tty.txt")"
tty=$(tr '\r' '\n' <"$E2E_TMP/tty.txt")
grep -Eq '^\[#* *\] [0-9]+/123 frames, [0-9]+ fps, [0-9]+ s left' <<<"$tty" ||
    e2e_fail "no progress bar: $tty"
grep -Eq '^\[#{30}\] 123/123 frames' <<<"$tty" || e2e_fail "the bar never reached 123/123: $tty"
grep -q 'demo.mkv: 123 frames at 3 fps' <<<"$tty" || e2e_fail "no end line: $tty"
[ -f demo.mkv ] || e2e_fail "no file written"
e2e_pass
