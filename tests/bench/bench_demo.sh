#!/usr/bin/env bash
# Runs the frame-step benchmark on a private Xvfb at depth 24.
#   tests/bench/bench_demo.sh [BUILD_DIR [FRAMES]]   (default: out, 3000)
# The build dir must hold bench_demo (cmake --build DIR --target bench_demo).
SRC=$(cd "$(dirname "$0")/../.." && pwd)
OUT=$(cd "${1:-$SRC/out}" && pwd)
. "$SRC/tests/e2e/lib.sh"
e2e_init bench_demo
[ -x "$OUT/bench_demo" ] || e2e_fail "no $OUT/bench_demo: build the bench_demo target"
e2e_xvfb 24
"$OUT/bench_demo" "${2:-3000}"
