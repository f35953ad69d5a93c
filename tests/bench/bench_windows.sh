#!/usr/bin/env bash
# The Windows kit's present against StretchDIBits (bench_win32), under wine
# on a private Xvfb of 1920x1080 with no window manager, in a wine prefix of
# its own (ended with wineserver -k).
#   tests/bench/bench_windows.sh [OUT [SECONDS [ROUNDS]]]   (default: out, 1 s, 7)
# Builds bench_win32 in OUT/windows-build (build/windows.sh makes that tree).
. "$(dirname "$0")/bench_lib.sh"
bench_init bench_windows "${1:-}"
e2e_need wine wineserver wineboot
[ -d "$OUT/windows-build" ] || e2e_fail "no $OUT/windows-build: run build/windows.sh $OUT first"
cmake --build "$OUT/windows-build" --target bench_win32 >"$E2E_TMP/build.log" 2>&1 ||
    e2e_fail "cannot build bench_win32: $(tail -n 20 "$E2E_TMP/build.log")"
bench_xvfb display 1920x1080 24
export WINEPREFIX=$E2E_TMP/prefix WINEDEBUG=-all HOME=$E2E_TMP WINEDLLOVERRIDES="mscoree,mshtml="
e2e_on_exit 'timeout 10 wineserver -k; timeout 10 wineserver -w'
timeout 120 wineboot -i >"$E2E_TMP/wineboot.log" 2>&1 || e2e_fail "wineboot failed"
timeout 600 wine "$OUT/windows-build/bench_win32.exe" "${2:-1}" "${3:-7}" || e2e_fail "bench_win32 failed"
