#!/usr/bin/env bash
# A whole run, its clock sped up twenty times: four lines, nothing on
# standard error, status 0, a plausible statistics line, and music recorded.
. "$SRC/tests/e2e/lib.sh"
. "$SRC/tests/demo/common.sh"
e2e_init demo_e2e_full_run
e2e_xvfb 24

dir=$(e2e_music_dir run)
cd "$dir" || e2e_fail "no run dir"
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$E2E_TMP/audio.raw \
    timeout 60 faketime -f '+0 x20' "$OUT/demo_windowed" >out.txt 2>err.txt
status=$?

e2e_expect_eq "exit status" 0 "$status"
e2e_expect_file_eq "standard error" "" err.txt
[ "$(wc -l <out.txt)" = 4 ] || e2e_fail "expected 4 lines, got: $(cat out.txt)"
e2e_expect_eq "line 1" "$DEMO_BANNER" "$(sed -n 1p out.txt)"
e2e_expect_eq "line 2" "Set up, starting demo" "$(sed -n 2p out.txt)"
e2e_expect_eq "line 3" "Foo" "$(sed -n 3p out.txt)"
demo_expect_stats out.txt

[ "$DEMO_FRAMES" -gt 0 ] || e2e_fail "no frames shown"
# The run ends at the first frame after 40 s; at twenty times the clock a
# 25 ms stall of a loaded machine is half a second of demo time.
awk -v s="$DEMO_SECONDS" 'BEGIN { exit !(s >= 40 && s <= 41.5) }' ||
    e2e_fail "seconds $DEMO_SECONDS outside 40..41.5"
# The rate is frames over the unrounded seconds: allow for the rounding of
# the printed seconds.
awk -v f="$DEMO_FRAMES" -v s="$DEMO_SECONDS" -v r="$DEMO_RATE" 'BEGIN {
    d = r - f / s; if (d < 0) d = -d; exit !(d <= f * 0.005 / (s * s) + 0.0051) }' ||
    e2e_fail "rate $DEMO_RATE is not $DEMO_FRAMES / $DEMO_SECONDS"

sox -t raw -r 44100 -e signed-integer -b 16 -c 2 -L "$E2E_TMP/audio.raw" "$E2E_TMP/audio.wav" ||
    e2e_fail "no audio recorded"
rms=$(sox "$E2E_TMP/audio.wav" -n stat 2>&1 | awk '/RMS +amplitude/ { print $3 }')
awk -v r="$rms" 'BEGIN { exit !(r > 0.001) }' || e2e_fail "recorded audio is silent (RMS $rms)"
e2e_pass
