#!/usr/bin/env bash
# Runs the present benchmark on two private Xvfbs (depth 24 and 16).
#   tests/bench/bench_present.sh [BUILD_DIR [SECONDS [ROUNDS]]]   (default: out, 1 s, 7)
# The build dir must hold bench_present (cmake --build DIR --target bench_present).
. "$(dirname "$0")/bench_lib.sh"
bench_init bench_present "${1:-}" bench_present
bench_xvfb d24 1024x768 24
bench_xvfb d16 1024x768 16
"$OUT/bench_present" "$d24" "$d16" "${2:-1}" "${3:-7}"
