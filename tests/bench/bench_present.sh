#!/usr/bin/env bash
# Runs the present benchmark on two private Xvfbs (depth 24 and 16).
#   tests/bench/bench_present.sh [BUILD_DIR [SECONDS [ROUNDS]]]   (default: out, 1 s, 7)
# The build dir must hold bench_present (cmake --build DIR --target bench_present).
SRC=$(cd "$(dirname "$0")/../.." && pwd)
OUT=$(cd "${1:-$SRC/out}" && pwd)
. "$SRC/tests/e2e/lib.sh"
e2e_init bench_present
[ -x "$OUT/bench_present" ] || e2e_fail "no $OUT/bench_present: build the bench_present target"
e2e_xvfb 24
d24=$DISPLAY
e2e_xvfb 16
d16=$DISPLAY
"$OUT/bench_present" "$d24" "$d16" "${2:-1}" "${3:-7}"
