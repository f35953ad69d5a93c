#!/usr/bin/env bash
# Debian's own checks of the built packages and their .changes: no error and
# no warning, except where a warning is expected for a named reason (below).
# Informational and pedantic tags are printed, not judged.
. "$SRC/tests/e2e/lib.sh"
. "$SRC/tests/deb/common.sh"
e2e_init deb_e2e_lintian
command -v lintian >/dev/null || e2e_fail "no lintian"
deb_need_built
changes=$DEB_DIR/kelvra_${DEB_VERSION}_amd64.changes
[ -s "$changes" ] || e2e_fail "no $changes"
debs=()
for p in "${DEB_PACKAGES[@]}"; do debs+=("$(deb_file "$p")"); done

# TAG|WHY IT MAY STAY
allowed=()
if ! dpkg-deb -c "$(deb_file kelvra)" | grep -q '\./usr/bin/demo_desktop$'; then
    allowed+=("desktop-command-not-in-package|this build has no demo_desktop yet (its own branch)")
fi

lintian --pedantic --display-info "$changes" "${debs[@]}" >"$E2E_TMP/lintian.txt" 2>"$E2E_TMP/lintian.err"
status=$?
grep -v 'running with root privileges' "$E2E_TMP/lintian.err" >&2
[ "$status" -le 2 ] || e2e_fail "lintian failed (status $status)"
cat "$E2E_TMP/lintian.txt"
bad=()
while read -r line; do
    tag=$(awk '{ print $3 }' <<<"$line")
    ok=
    for a in "${allowed[@]}"; do
        [ "$tag" = "${a%%|*}" ] && { ok=1; echo "expected: $tag: ${a#*|}"; }
    done
    [ -n "$ok" ] || bad+=("$line")
done < <(grep -E '^[EW]: ' "$E2E_TMP/lintian.txt")
[ ${#bad[@]} -eq 0 ] || e2e_fail "lintian: $(printf '%s; ' "${bad[@]}")"
e2e_pass
