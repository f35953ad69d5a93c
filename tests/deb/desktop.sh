#!/usr/bin/env bash
# The desktop's view of the package: the menu entry and the AppStream
# metainfo pass their validators without a remark; the entry starts kelvra,
# the fullscreen-on-the-desktop program (which finds test.xm from anywhere),
# with the icon kelvra, in the games menu; the icons are the hicolor sizes,
# what the build drew from the demo's frame, with their margin and outline,
# and a scalable one.
. "$SRC/tests/e2e/lib.sh"
. "$SRC/tests/deb/common.sh"
e2e_init deb_e2e_desktop_files
e2e_need desktop-file-validate appstreamcli
[ -x "$OUT/icon_check" ] || e2e_fail "no $OUT/icon_check"
deb_need_built
pkg=$E2E_TMP/pkg
deb_unpack "$pkg"
entry=$pkg/usr/share/applications/kelvra.desktop
metainfo=$pkg/usr/share/metainfo/org.example.kelvra.metainfo.xml
[ -s "$entry" ] || e2e_fail "no /usr/share/applications/kelvra.desktop"
[ -s "$metainfo" ] || e2e_fail "no /usr/share/metainfo/org.example.kelvra.metainfo.xml"

desktop-file-validate "$entry" >"$E2E_TMP/validate.txt" 2>&1
e2e_expect_eq "desktop-file-validate: status" 0 "$?"
e2e_expect_file_eq "desktop-file-validate: remarks" "" "$E2E_TMP/validate.txt"
appstreamcli validate --no-net --no-color "$metainfo" >"$E2E_TMP/appstream.txt" 2>&1
e2e_expect_eq "appstreamcli validate: status $(cat "$E2E_TMP/appstream.txt")" 0 "$?"
# The developer is written as AppStream 1.0 wants it (<developer>, its
# <developer_name> deprecated), which AppStream 0.16 (Debian 12) does not
# know yet: there, that one remark is expected.
known=()
appstreamcli --version | grep -q 'version: 0\.' && known=(-e 'unknown-tag developer$')
grep -E '^[EWI]: ' "$E2E_TMP/appstream.txt" | grep -v "${known[@]:-^$}" &&
    e2e_fail "appstreamcli validate has remarks"

# key NAME: the value of NAME in the entry's [Desktop Entry] group.
key() {
    awk -v k="$1" '/^\[/ { g = $0 } g == "[Desktop Entry]" && index($0, k "=") == 1 {
        print substr($0, length(k) + 2) }' "$entry"
}
e2e_expect_eq "Name" Kelvra "$(key Name)"
e2e_expect_eq "Exec" kelvra "$(key Exec)"
[ -L "$pkg/usr/bin/$(key Exec)" ] || e2e_fail "no /usr/bin/$(key Exec)"
e2e_expect_eq "Path" "" "$(key Path)"
e2e_expect_eq "Terminal" false "$(key Terminal)"
[[ ";$(key Categories)" == *";Game;"* ]] || e2e_fail "Categories $(key Categories): not in the games menu"
e2e_expect_eq "Icon" kelvra "$(key Icon)"
grep -q '<launchable type="desktop-id">kelvra.desktop</launchable>' "$metainfo" ||
    e2e_fail "the metainfo does not launch kelvra.desktop"

for size in 16 24 32 48 64 128 256; do
    icon=$pkg/usr/share/icons/hicolor/${size}x$size/apps/kelvra.png
    [ -s "$icon" ] || e2e_fail "no ${size}x$size icon"
    e2e_expect_eq "${size}x$size icon: format and size" "PNG ${size}x$size" \
        "$(identify -format '%m %wx%h' "$icon")"
    # The build's own drawing, pixel for pixel (transparency too).
    e2e_compare "$OUT/icon/${size}x$size.pam" "$icon" "icon-$size" ||
        e2e_fail "the ${size}x$size icon is not what icon_draw drew"
    "$E2E_CONVERT" "$icon" "pam:$E2E_TMP/icon-$size.pam" || e2e_fail "cannot read the ${size}x$size icon"
    "$OUT/icon_check" "$E2E_TMP/icon-$size.pam" >&2 || e2e_fail "the ${size}x$size icon"
done
svg=$pkg/usr/share/icons/hicolor/scalable/apps/kelvra.svg
grep -q '<svg xmlns="http://www.w3.org/2000/svg"' "$svg" || e2e_fail "no scalable icon"
e2e_pass
