#!/usr/bin/env bash
# Frames per second of demo_fullscreen beside demo_windowed, each a full run
# (about 41 s, real clock) on the same X server (Xorg, vesa) in the same qemu
# VM, in turns. Software emulation makes both slow: the figure is the ratio,
# fullscreen over windowed (target: at least 1).
#
# Usage (as root, after a build): tests/bench/bench_fullscreen.sh [BUILD_DIR]
#   BUILD_DIR defaults to out/; BENCH_RUNS=N runs each program N times (1).
# Reuses the fullscreen VM test's cached root and kernel in BUILD_DIR/vm.
set -uo pipefail
SRC=$(cd "$(dirname "$0")/../.." && pwd)
OUT=$(cd "${1:-$SRC/out}" && pwd)
runs=${BENCH_RUNS:-1}
. "$SRC/tests/vm/vm.sh"

[ "$(id -u)" -eq 0 ] || {
    echo "bench_fullscreen: needs root" >&2
    exit 1
}
for p in demo_fullscreen demo_windowed fullscreen_vidmode test.xm; do
    [ -e "$OUT/$p" ] || {
        echo "bench_fullscreen: no $OUT/$p (build first)" >&2
        exit 1
    }
done
vm_cache "$OUT/vm" "$OUT/demo_fullscreen" "$OUT/fullscreen_vidmode" "$OUT/demo_windowed" || exit 1

d=$(mktemp -d "${TMPDIR:-/tmp}/kelvra-bench-fullscreen.XXXXXX")
trap 'vm_stop; rm -rf "$d"' EXIT
vm_stage "$d"
cp "$OUT/demo_fullscreen" "$OUT/demo_windowed" "$OUT/fullscreen_vidmode" "$OUT/test.xm" \
    "$d/overlay/kelvra/"
cat >"$d/overlay/kelvra/cases.sh" <<CASES
export SDL_AUDIODRIVER=dummy
for ((run = 1; run <= $runs; run++)); do
    for prog in demo_fullscreen demo_windowed; do
        timeout 300 ./\$prog >/tmp/\$prog.out 2>/tmp/\$prog.err
        vm_say "result \$prog \$? \$(sed -n 4p /tmp/\$prog.out)"
    done
done
CASES

declare -A sum count
vm_boot "$d"
while vm_next msg 600; do
    read -r -a w <<<"$msg"
    case ${w[0]} in
    result)
        # result PROG STATUS N frames in S seconds (R fps)
        prog=${w[1]} rate=${w[8]#(}
        echo "$prog: status ${w[2]}: ${w[*]:3}"
        if [ "${w[2]}" = 0 ] && [[ $rate =~ ^[0-9.]+$ ]]; then
            sum[$prog]=$(awk -v a="${sum[$prog]:-0}" -v b="$rate" 'BEGIN { print a + b }')
            count[$prog]=$((${count[$prog]:-0} + 1))
        fi
        ;;
    fail)
        echo "bench_fullscreen: in the VM: ${w[*]:1}" >&2
        exit 1
        ;;
    done) break ;;
    esac
done
[ "${msg:-}" = done ] || {
    echo "bench_fullscreen: the VM stopped early" >&2
    exit 1
}
[ -n "${count[demo_fullscreen]:-}" ] && [ -n "${count[demo_windowed]:-}" ] || {
    echo "bench_fullscreen: a program did not finish its run" >&2
    exit 1
}
awk -v fs="${sum[demo_fullscreen]}" -v fn="${count[demo_fullscreen]}" \
    -v ws="${sum[demo_windowed]}" -v wn="${count[demo_windowed]}" 'BEGIN {
        f = fs / fn; w = ws / wn
        printf "demo_fullscreen %.2f fps, demo_windowed %.2f fps (mean of %d runs each)\n", f, w, fn
        printf "ratio fullscreen / windowed: %.2f\n", f / w
    }'
