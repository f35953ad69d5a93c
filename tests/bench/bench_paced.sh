#!/usr/bin/env bash
# demo_desktop paced to the display: frames per second and CPU (user and
# system time from /proc, in % of one core) of the program and of the server
# over SECONDS of a run, at x2 (1920x1080) and x4 (3840x2160), on Xvfb
# (Present's clock, 60 Hz) and on sway headless (frame callbacks), in
# interleaved rounds. The target: program and server together at most 10%
# of a core at x2.
# Each run is a whole one, in real time (41 s): about three minutes a round.
#   tests/bench/bench_paced.sh [BUILD_DIR [ROUNDS]]   (default: out, 1)
# The build dir must hold demo_desktop and test.xm. Runs as root (sway is
# started as nobody).
. "$(dirname "$0")/bench_lib.sh"
. "$SRC/tests/demo/common.sh"
bench_init bench_paced "${1:-}" demo_desktop
rounds=${2:-1}
dir=$(e2e_music_dir run) || e2e_fail "no run dir"
unset DISPLAY WAYLAND_DISPLAY
bench_xvfb x1080 1920x1080 24
xvfb1080=$E2E_SERVER_PID
bench_xvfb x2160 3840x2160 24
xvfb2160=$E2E_SERVER_PID
(E2E_GEOMETRY=1920x1080 e2e_sway && echo "$E2E_COMPOSITOR_PID $XDG_RUNTIME_DIR" >"$E2E_TMP/sway1080")
# Each sway in a runtime dir of its own, so started in subshells and read
# back; stopped by PID at the end.
read -r sway1080 rt1080 <"$E2E_TMP/sway1080" || e2e_fail "no sway at 1920x1080"
XS_SERVERS+=("$sway1080")
(E2E_GEOMETRY=3840x2160 e2e_sway && echo "$E2E_COMPOSITOR_PID $XDG_RUNTIME_DIR" >"$E2E_TMP/sway2160")
read -r sway2160 rt2160 <"$E2E_TMP/sway2160" || e2e_fail "no sway at 3840x2160"
XS_SERVERS+=("$sway2160")
e2e_on_exit "rm -rf '$rt1080' '$rt2160'"

# measure LABEL SERVER_PID ENV...: a whole run of demo_desktop in real time
# under ENV; prints its statistics line's rate, its own CPU (the run's
# children times) and the server's over the run.
measure() {
    local label=$1 server=$2 t s0 s1 n0 n1 cpu
    shift 2
    t=$(getconf CLK_TCK)
    n0=$(date +%s%N)
    s0=$(demo_cpu_ticks "$server") || e2e_fail "$label: no server"
    # times, not in a pipeline: the children's times of this very subshell.
    cpu=$( (cd "$dir" && env "$@" "$OUT/demo_desktop" >out.txt 2>err.txt) && times) ||
        e2e_fail "$label: the run failed: $(cat "$dir/err.txt")"
    cpu=${cpu##*$'\n'}
    s1=$(demo_cpu_ticks "$server") || e2e_fail "$label: the server is gone"
    n1=$(date +%s%N)
    demo_expect_stats "$dir/out.txt"
    # times: "USERmM.MMMs SYSmS.SSSs" of the children.
    awk -v l="$label" -v fps="$DEMO_RATE" -v c="$cpu" -v t="$t" -v q=$((s1 - s0)) \
        -v w=$(((n1 - n0) / 1000000)) 'BEGIN {
        split(c, f, /[ ms]+/)
        p = (f[1] * 60 + f[2] + f[3] * 60 + f[4]) * 1000 / w
        printf "%-20s %7.2f fps  program %5.1f%%  server %5.1f%%  together %5.1f%% of a core\n",
            l, fps, 100 * p, 100 * q * 1000 / t / w, 100 * (p + q * 1000 / t / w)
    }'
}

for ((r = 1; r <= rounds; r++)); do
    echo "round $r:"
    measure "Xvfb x2 (Present)" "$xvfb1080" DISPLAY="$x1080"
    measure "Xvfb x4 (Present)" "$xvfb2160" DISPLAY="$x2160"
    measure "sway x2 (frame cb)" "$sway1080" XDG_RUNTIME_DIR="$rt1080" WAYLAND_DISPLAY=wayland-1
    measure "sway x4 (frame cb)" "$sway2160" XDG_RUNTIME_DIR="$rt2160" WAYLAND_DISPLAY=wayland-1
done
