#!/usr/bin/env bash
# Runs the frame-step benchmark on two private Xvfbs (depth 24 and 16).
#   tests/bench/bench_demo.sh [BUILD_DIR [FRAMES [ROUNDS]]]   (default: out, 3000, 5)
# The build dir must hold bench_demo (cmake --build DIR --target bench_demo).
. "$(dirname "$0")/bench_lib.sh"
bench_init bench_demo "${1:-}" bench_demo
bench_xvfb d24 1024x768 24
bench_xvfb d16 1024x768 16
"$OUT/bench_demo" "$d24" "$d16" "${2:-3000}" "${3:-5}"
