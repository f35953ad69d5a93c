#!/usr/bin/env bash
# Runs the frame-step benchmark on two private Xvfbs (depth 24 and 16).
#   tests/bench/bench_demo.sh [BUILD_DIR [FRAMES [ROUNDS]]]   (default: out, 3000, 5)
# The build dir must hold bench_demo (cmake --build DIR --target bench_demo).
SRC=$(cd "$(dirname "$0")/../.." && pwd)
OUT=$(cd "${1:-$SRC/out}" && pwd)
. "$SRC/tests/e2e/lib.sh"
e2e_init bench_demo
[ -x "$OUT/bench_demo" ] || e2e_fail "no $OUT/bench_demo: build the bench_demo target"
e2e_xvfb 24
d24=$DISPLAY
e2e_xvfb 16
d16=$DISPLAY
"$OUT/bench_demo" "$d24" "$d16" "${2:-3000}" "${3:-5}"
