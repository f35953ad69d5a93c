#!/usr/bin/env bash
# suite.sh RELEASE: the suite on Debian RELEASE (one after this machine's),
# in a fresh root that has only the README's packages: a clone of the
# project runs, as root, `./demo.sh` and then `CI=true ./test.sh` (every
# test chosen must run) for the part of the suite that depends on the
# release rather than on this machine's servers:
#   - the builds, plain and sanitized, with warnings as errors: that
#     release's compiler and libraries;
#   - every unit test, and every test of the format (its clang-format), the
#     recorder (its FFmpeg), the web page (its Emscripten and Chromium) and
#     the packages (its debhelper, lintian, appstream);
#   - the end-to-end tests of the servers whose new versions behave
#     otherwise: TigerVNC's (the BGR screens) and weston's.
# Left out: the tests labelled root or slow (they make roots and VMs of
# their own: this machine's work), and the other end-to-end tests, which
# run the same programs on the same kinds of X server as here.
# Then the packages built there install, from the archive, in another
# fresh root of RELEASE, and record. The time of each step is printed.
. "$SRC/tests/e2e/lib.sh"
. "$SRC/tools/deps.sh"
. "$SRC/tests/e2e/apt_mirror.sh"
FRESH_ROOT_RELEASE=$1
. "$SRC/tests/e2e/fresh_root_lib.sh"
e2e_init "releases_e2e_suite_$FRESH_ROOT_RELEASE"
fresh_root_gate
e2e_need git ffprobe
start=$SECONDS

names='^([a-z]+_unit|(format|record|web|deb)_)|_(bgr888|bgr565|weston)$'
cache=$OUT/fresh-root
fresh_root_clone "$cache" "kelvra-$FRESH_ROOT_RELEASE-root"
root=$FRESH_ROOT
# npm checks TLS against the authorities this machine trusts.
fresh_root_host_ca "$root"
based=$SECONDS
log=$E2E_TMP/suite.log
# Pseudo-terminals of the root's own first, for the tests that need a
# terminal (the recorder's progress bar).
fresh_root_run "$cache" "$root" NODE_EXTRA_CA_CERTS=/etc/ssl/certs/ca-certificates.crt \
    bash -c 'mount -t devpts -o newinstance,ptmxmode=0666 devpts /dev/pts &&
    ln -sf pts/ptmx /dev/ptmx && cd /root/kelvra &&
    apt-get -q update && apt-get install -y -q --no-install-recommends ca-certificates &&
    update-ca-certificates && SECONDS=0 && ./demo.sh && echo "== demo.sh: $SECONDS s" &&
    SECONDS=0 && CI=true KELVRA_TEST_NAMES="$1" KELVRA_TEST_EXCLUDE_LABELS="^(root|slow)$" \
        ./test.sh; status=$?; echo "== test.sh: $SECONDS s"; exit $status' suite "$names" \
    </dev/null >"$log" 2>&1
status=$?
ran=$SECONDS
fail_kept() {
    fresh_root_keep "$log" "$root"/root/kelvra/out/*.log "$root"/root/kelvra/out/ctest.out
    e2e_fail "$@"
}
[ "$status" -eq 0 ] || fail_kept "./demo.sh or CI=true ./test.sh in $FRESH_ROOT_RELEASE ended with status $status"
grep -qx '== every test ran' "$log" || fail_kept "not every test ran"
# tests DIR: how many tests ran in DIR, by ctest's summary.
tests() {
    sed -n 's/^100% tests passed, 0 tests failed out of \([0-9]*\)$/\1/p' "$root/root/kelvra/$1/ctest.out"
}
plain=$(tests out) sanitized=$(tests out/asan)
[ "${plain:-0}" -gt 0 ] && [ "${sanitized:-0}" -gt 0 ] ||
    fail_kept "no ctest summary with every test passed (plain ${plain:-none}, sanitized ${sanitized:-none})"
demo_s=$(sed -n 's/^== demo.sh: \([0-9]*\) s$/\1/p' "$log")
suite_s=$(sed -n 's/^== test.sh: \([0-9]*\) s$/\1/p' "$log")

# The packages deb_e2e_build made there, as a user of RELEASE installs them.
version=$(deps_deb_version "$root/root/kelvra" "$root/etc/os-release")
debs=()
for p in kelvra kelvra-record; do
    deb=$root/root/kelvra/out/deb/${p}_${version}_amd64.deb
    [ -s "$deb" ] || fail_kept "no out/deb/${p}_${version}_amd64.deb"
    debs+=("$deb")
done
users=$(mktemp -d "/var/tmp/kelvra-$FRESH_ROOT_RELEASE-users.XXXXXX") || e2e_fail "no work directory"
e2e_on_exit "rm -rf '$users'"
mkdir "$users/root" && fresh_root_make "$cache" "$users/root" || e2e_fail "no second fresh root"
cp "${debs[@]}" "$users/root/root/" || e2e_fail "cannot copy the packages"
fresh_root_run "$cache" "$users/root" bash -c 'cd /root && apt-get -q update &&
    apt-get install -y -q --no-install-recommends ./kelvra_*.deb ./kelvra-record_*.deb &&
    cd /usr/share/kelvra && demo_record /root/demo.webm' </dev/null >"$E2E_TMP/users.log" 2>&1 || {
    fresh_root_keep "$E2E_TMP/users.log"
    e2e_fail "the packages did not install or record in a fresh $FRESH_ROOT_RELEASE root"
}
webm=$users/root/root/demo.webm
e2e_expect_eq "the installed demo_record's demo.webm: streams" "opus vp9 " \
    "$(ffprobe -v error -show_entries stream=codec_name -of csv=p=0 "$webm" | sort | tr '\n' ' ')"
installed=$SECONDS

echo "releases_e2e_suite_$FRESH_ROOT_RELEASE: $((installed - start)) s in all: base root and" \
    "clone $((based - start)) s; in the root $((ran - based)) s (./demo.sh ${demo_s:-?} s," \
    "CI=true ./test.sh ${suite_s:-?} s: $plain plain and $sanitized sanitized tests passed, every" \
    "one run); packages $version installed and recording in another root $((installed - ran)) s"
e2e_pass
