#!/usr/bin/env bash
# The default .mp4 recording on two cores, against the run it records (41 s):
#   tests/bench/bench_record.sh [BUILD_DIR]   (default: out)
# The build dir must hold demo_record (configure with -DKELVRA_RECORD=ON).
# Prints demo_record's time per frame for rendering and encoding, and the
# ratio of the recording's time to the run's; fails unless it is below 1.
SRC=$(cd "$(dirname "$0")/../.." && pwd)
OUT=$(cd "${1:-$SRC/out}" && pwd)
. "$SRC/tests/e2e/lib.sh"
e2e_init bench_record
[ -x "$OUT/demo_record" ] || e2e_fail "no $OUT/demo_record: configure with -DKELVRA_RECORD=ON"
command -v taskset >/dev/null || e2e_fail "needs taskset (util-linux)"
cp "$OUT/test.xm" "$E2E_TMP/" && cd "$E2E_TMP" || e2e_fail "no work dir"
start=$(date +%s.%N)
taskset -c 0,1 "$OUT/demo_record" demo.mp4 2>err.txt || e2e_fail "demo_record: $(cat err.txt)"
end=$(date +%s.%N)
cat err.txt
awk -v s="$start" -v e="$end" 'BEGIN {
    t = e - s
    printf "recording %.1f s on 2 cores, run 41 s: ratio %.2f\n", t, t / 41
    exit !(t < 41)
}' || e2e_fail "the recording took longer than the run"
e2e_pass
