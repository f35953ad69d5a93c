#!/usr/bin/env bash
# The desktop kit's benchmark on two private Xvfbs with no window manager
# (1920x1080 and 3840x2160, depth 24): bench_desktop's present loops, then
# the demo's full-run rate (statistics line, clock sped up ten times, the
# same for all) of demo_desktop at x2 and x4 beside demo_windowed, in
# interleaved rounds.
#   tests/bench/bench_desktop.sh [BUILD_DIR [SECONDS [ROUNDS]]]   (default: out, 1 s, 7)
# The build dir must hold bench_desktop, demo_desktop, demo_windowed, test.xm.
. "$(dirname "$0")/bench_lib.sh"
bench_init bench_desktop "${1:-}" bench_desktop demo_desktop demo_windowed
bench_xvfb d1080 1920x1080 24
bench_xvfb d2160 3840x2160 24
"$OUT/bench_desktop" "$d1080" "$d2160" "${2:-1}" "${3:-7}" || exit 1

# rate PROGRAM DISPLAY: the fps of a full run's statistics line.
rate() {
    (cd "$OUT" && DISPLAY=$2 SDL_AUDIODRIVER=dummy faketime -f '+0 x10' "./$1" 2>/dev/null) |
        sed -n 's/.* seconds (\([0-9.]*\) fps)$/\1/p'
}
runs=${BENCH_RUNS:-3}
for ((r = 1; r <= runs; r++)); do
    w=$(rate demo_windowed "$d1080")
    x2=$(rate demo_desktop "$d1080")
    x4=$(rate demo_desktop "$d2160")
    awk -v r="$r" -v w="$w" -v x2="$x2" -v x4="$x4" 'BEGIN {
        printf "full run %d: demo_windowed %s fps, demo_desktop x2 %s fps, x4 %s fps", r, w, x2, x4
        if (w > 0) printf " (x2/windowed %.3f, x4/windowed %.3f)", x2 / w, x4 / w
        printf "\n"
    }'
done
