#!/usr/bin/env bash
# The README's Windows command on a fresh Debian 12 that has only the
# packages the README names: `./demo.sh windows`, as root, installs what it
# needs, fetches and builds SDL2 and libopenmpt and leaves the zip, whose
# program then runs (on the host's wine: the root has none) to the end of a
# full run, the clock sped up.
#
# The root is a fresh copy of the cached base root (tests/e2e/fresh_root_lib.sh);
# the clone takes the committed HEAD of $SRC. It takes minutes, so it runs
# only when CI is set or KELVRA_FRESH_ROOT=1.
. "$SRC/tests/e2e/lib.sh"
. "$SRC/tools/deps.sh"
. "$SRC/tests/e2e/apt_mirror.sh"
. "$SRC/tests/e2e/fresh_root_lib.sh"
e2e_init windows_e2e_fresh_root
fresh_root_gate
e2e_need wine wineserver wineboot faketime
start=$SECONDS

cache=$OUT/fresh-root
fresh_root_clone "$cache" kelvra-windows-root
root=$FRESH_ROOT
log=$E2E_TMP/demo.log
version=$(deps_project_version "$SRC")
fresh_root_run "$cache" "$root" bash -c "cd /root/kelvra && ./demo.sh windows" \
    </dev/null >"$log" 2>&1 || {
    fresh_root_keep "$log" "$root"/root/kelvra/out/windows-build/*.log \
        "$root"/root/kelvra/out/windows-deps/*.log
    e2e_fail "./demo.sh windows failed"
}
built=$SECONDS
zip=$root/root/kelvra/out/kelvra-$version-windows-x64.zip
[ -f "$zip" ] || e2e_fail "./demo.sh windows left no out/kelvra-$version-windows-x64.zip"
e2e_expect_eq "the zip's files" "LICENSE README.txt demo_desktop.exe test.xm" \
    "$(cmake -E tar tf "$zip" | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')"

# The zip's program, as the other tests run it.
mkdir -p "$E2E_TMP/out"
cp "$zip" "$E2E_TMP/out/" && cp "$OUT/clock_shim.so" "$OUT/cube_frame" "$E2E_TMP/out/" ||
    e2e_fail "cannot copy the zip"
OUT=$E2E_TMP/out bash "$SRC/tests/windows/wine.sh" full_run || e2e_fail "the zip's program did not run to its end"
echo "windows_e2e_fresh_root: built in $((built - start)) s (fresh root, installs, builds)"
e2e_pass
