#!/usr/bin/env bash
# An installed copy (cmake --install) runs as the README says: from the data
# directory that holds test.xm. demo_windowed with its clock pinned at 41 s
# makes a whole run at once; demo_fullscreen on Xvfb (no DGA) gets past the
# music, which it found there, and is refused the display.
. "$SRC/tests/e2e/lib.sh"
. "$SRC/tests/demo/common.sh"
e2e_init demo_e2e_installed
prefix=$E2E_TMP/prefix
cmake --install "$OUT" --prefix "$prefix" >"$E2E_TMP/install.log" 2>&1 || {
    cat "$E2E_TMP/install.log" >&2
    e2e_fail "cmake --install failed"
}
data=$prefix/share/kelvra
for f in bin/demo_windowed bin/demo_fullscreen share/kelvra/test.xm; do
    [ -f "$prefix/$f" ] || e2e_fail "not installed: $f"
done
cmp -s "$SRC/assets/test.xm" "$data/test.xm" || e2e_fail "the installed test.xm differs"
shim=$(e2e_preload_path "$OUT/clock_shim.so") || e2e_fail "cannot preload the clock shim"
e2e_xvfb 24
cd "$data" || e2e_fail "no data directory"

# PROGRAM|STATUS|STANDARD OUTPUT (\n for newlines)|STANDARD ERROR
while IFS='|' read -r prog want out err; do
    KELVRA_CLOCK_READING=41 LD_PRELOAD=$shim timeout 30 "$prefix/bin/$prog" \
        >"$E2E_TMP/out" 2>"$E2E_TMP/err" </dev/null
    e2e_expect_eq "$prog: exit status" "$want" "$?"
    printf -v out "$out" && printf -v err "$err"
    e2e_expect_file_eq "$prog: standard output" "$out" "$E2E_TMP/out"
    e2e_expect_file_eq "$prog: standard error" "$err" "$E2E_TMP/err"
done <<EOC
demo_windowed|0|$DEMO_BANNER\nSet up, starting demo\nFoo\n0 frames in 0.00 seconds (0.00 fps)\n|
demo_fullscreen|1|$DEMO_BANNER\n|Unable to open display\n
EOC
e2e_pass
