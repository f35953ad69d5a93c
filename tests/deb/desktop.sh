#!/usr/bin/env bash
# The desktop's view of the package: the menu entry and the AppStream
# metainfo pass their validators without a remark; the entry starts the
# fullscreen-on-the-desktop program in the data directory that holds
# test.xm, with the icon kelvra, in the games menu; the icons are the three
# hicolor sizes, the largest one cube_frame's picture at 0.5 rad itself.
. "$SRC/tests/e2e/lib.sh"
. "$SRC/tests/deb/common.sh"
e2e_init deb_e2e_desktop_files
e2e_need desktop-file-validate appstreamcli
[ -x "$OUT/cube_frame" ] || e2e_fail "no $OUT/cube_frame"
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
e2e_expect_eq "Exec" demo_desktop "$(key Exec)"
e2e_expect_eq "Path" /usr/share/kelvra "$(key Path)"
e2e_expect_eq "Terminal" false "$(key Terminal)"
[ -f "$pkg$(key Path)/test.xm" ] || e2e_fail "Path $(key Path) holds no test.xm"
[[ ";$(key Categories)" == *";Game;"* ]] || e2e_fail "Categories $(key Categories): not in the games menu"
e2e_expect_eq "Icon" kelvra "$(key Icon)"
grep -q '<launchable type="desktop-id">kelvra.desktop</launchable>' "$metainfo" ||
    e2e_fail "the metainfo does not launch kelvra.desktop"

for size in 48 128 256; do
    icon=$pkg/usr/share/icons/hicolor/${size}x$size/apps/kelvra.png
    [ -s "$icon" ] || e2e_fail "no ${size}x$size icon"
    e2e_expect_eq "${size}x$size icon: format and size" "PNG ${size}x$size" \
        "$(identify -format '%m %wx%h' "$icon")"
done
"$OUT/cube_frame" 0.5 "$E2E_TMP/frame.ppm" || e2e_fail "cube_frame 0.5"
"$E2E_CONVERT" "$E2E_TMP/frame.ppm" -crop 256x256+192+112 +repage "$E2E_TMP/expected.png"
"$E2E_CONVERT" "$pkg/usr/share/icons/hicolor/256x256/apps/kelvra.png" -background black -flatten \
    "$E2E_TMP/icon.png"
e2e_compare "$E2E_TMP/expected.png" "$E2E_TMP/icon.png" icon-256 ||
    e2e_fail "the 256x256 icon is not cube_frame's picture at 0.5 rad"
e2e_pass
