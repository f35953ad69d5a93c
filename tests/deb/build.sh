#!/usr/bin/env bash
# The packages the other deb_e2e tests read, built once per test run as
# ./demo.sh deb builds them (tools/make_deb.sh), into $OUT/deb.
. "$SRC/tests/e2e/lib.sh"
. "$SRC/tests/deb/common.sh"
e2e_init deb_e2e_build
for tool in dpkg-buildpackage dh; do
    command -v "$tool" >/dev/null || e2e_fail "no $tool (deps_deb)"
done
# ctest runs tests side by side: the build takes a share of the machine.
export DEB_BUILD_OPTIONS=${DEB_BUILD_OPTIONS:-parallel=4}
"$SRC/tools/make_deb.sh" "$DEB_DIR" || e2e_fail "tools/make_deb.sh failed"
deb_need_built
e2e_pass
