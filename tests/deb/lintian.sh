#!/usr/bin/env bash
# Debian's own checks of the built packages and their .changes: no error and
# no warning. Informational and pedantic tags are printed, not judged.
. "$SRC/tests/e2e/lib.sh"
. "$SRC/tests/deb/common.sh"
e2e_init deb_e2e_lintian
e2e_need lintian
deb_need_built
changes=$DEB_DIR/kelvra_${DEB_VERSION}_amd64.changes
[ -s "$changes" ] || e2e_fail "no $changes"
debs=()
for p in "${DEB_PACKAGES[@]}"; do debs+=("$(deb_file "$p")"); done

lintian --pedantic --display-info "$changes" "${debs[@]}" >"$E2E_TMP/lintian.txt" 2>"$E2E_TMP/lintian.err"
status=$?
grep -v 'running with root privileges' "$E2E_TMP/lintian.err" >&2
[ "$status" -le 2 ] || e2e_fail "lintian failed (status $status)"
cat "$E2E_TMP/lintian.txt"
grep -E '^[EW]: ' "$E2E_TMP/lintian.txt" >"$E2E_TMP/bad.txt" &&
    e2e_fail "lintian: $(tr '\n' ';' <"$E2E_TMP/bad.txt")"
e2e_pass
