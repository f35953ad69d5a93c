#!/usr/bin/env bash
# An installed copy (cmake --install) runs from any directory: with no
# test.xm in the working directory it plays the installed one, and a test.xm
# there comes first (one that is no module: "Sound load error"); the same
# programs in the build tree find none from elsewhere. demo_windowed and
# kelvra with the clock pinned at 41 s make a whole run at once;
# demo_fullscreen on Xvfb (no DGA) gets past the music and is refused the
# display.
. "$SRC/tests/e2e/lib.sh"
. "$SRC/tests/demo/common.sh"
e2e_init demo_e2e_installed
prefix=$E2E_TMP/prefix
cmake --install "$OUT" --prefix "$prefix" >"$E2E_TMP/install.log" 2>&1 || {
    cat "$E2E_TMP/install.log" >&2
    e2e_fail "cmake --install failed"
}
data=$prefix/share/kelvra
for f in bin/demo_windowed bin/demo_fullscreen bin/demo_desktop share/kelvra/test.xm; do
    [ -f "$prefix/$f" ] || e2e_fail "not installed: $f"
done
cmp -s "$SRC/assets/test.xm" "$data/test.xm" || e2e_fail "the installed test.xm differs"
e2e_expect_eq "bin/kelvra" demo_desktop "$(readlink "$prefix/bin/kelvra")"
shim=$(e2e_preload_path "$OUT/clock_shim.so") || e2e_fail "cannot preload the clock shim"
e2e_xvfb 24
home=$E2E_TMP/home
refused=$E2E_TMP/refused
mkdir -p "$home" "$refused" && head -c 4096 /dev/urandom >"$refused/test.xm"

# DIRECTORY|PROGRAM|STATUS|STANDARD OUTPUT (\n for newlines)|STANDARD ERROR
while IFS='|' read -r dir prog want out err; do
    (cd "$dir" && KELVRA_CLOCK_READING=41 LD_PRELOAD=$shim timeout 30 "$prog" \
        >"$E2E_TMP/out" 2>"$E2E_TMP/err" </dev/null)
    e2e_expect_eq "$prog in $dir: exit status" "$want" "$?"
    printf -v out "$out" && printf -v err "$err"
    e2e_expect_file_eq "$prog in $dir: standard output" "$out" "$E2E_TMP/out"
    e2e_expect_file_eq "$prog in $dir: standard error" "$err" "$E2E_TMP/err"
done <<EOC
$data|$prefix/bin/demo_windowed|0|$DEMO_BANNER\nSet up, starting demo\nFoo\n0 frames in 0.00 seconds (0.00 fps)\n|
$home|$prefix/bin/demo_windowed|0|$DEMO_BANNER\nSet up, starting demo\nFoo\n0 frames in 0.00 seconds (0.00 fps)\n|
$home|$prefix/bin/kelvra|0|$DEMO_BANNER\nSet up, starting demo\nFoo\n0 frames in 0.00 seconds (0.00 fps)\n|
$data|$prefix/bin/demo_fullscreen|1|$DEMO_BANNER\n|Unable to open display\n
$home|$prefix/bin/demo_fullscreen|1|$DEMO_BANNER\n|Unable to open display\n
$refused|$prefix/bin/demo_windowed|1|$DEMO_BANNER\n|Sound load error\n
$refused|$prefix/bin/kelvra|1|$DEMO_BANNER\n|Sound load error\n
$home|$OUT/demo_windowed|1|$DEMO_BANNER\n|Sound load error\n
$home|$OUT/kelvra|1|$DEMO_BANNER\n|Sound load error\n
EOC
e2e_pass
