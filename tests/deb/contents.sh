#!/usr/bin/env bash
# Each package holds exactly its expected files (what CMake installs, split
# between the two, plus its copyright and changelog) and among them what a
# user is promised: the programs, test.xm beside nothing else, the menu
# entry, the metainfo, the icons, the README; demo_fullscreen without
# set-user-id.
# With CASE "installed", the same of `dpkg -L` in the fresh root that
# deb_e2e_install made.
. "$SRC/tests/e2e/lib.sh"
. "$SRC/tools/deps.sh"
. "$SRC/tests/e2e/apt_mirror.sh"
. "$SRC/tests/e2e/fresh_root_lib.sh"
. "$SRC/tests/deb/common.sh"
where=${1:-built}
e2e_init "deb_e2e_contents_$where"
deb_need_built
if [ "$where" = installed ]; then
    fresh_root_gate
    root=$(deb_root)
fi

# listed PACKAGE: its files, from the .deb or from dpkg -L in the root.
listed() {
    if [ "$where" = installed ]; then
        fresh_root_run "$DEB_CACHE" "$root" dpkg -L "$1" | while read -r path; do
            [ -d "$root$path" ] || echo "$path"
        done | sort
    else
        deb_listed_files "$1"
    fi
}

for p in "${DEB_PACKAGES[@]}"; do
    listed "$p" >"$E2E_TMP/$p.listed" || e2e_fail "cannot list $p's files"
    deb_expected_files "$p" >"$E2E_TMP/$p.expected"
    cmp -s "$E2E_TMP/$p.expected" "$E2E_TMP/$p.listed" ||
        e2e_fail "$p's files differ from the expected ones (< expected, > $where):" \
            "$(diff "$E2E_TMP/$p.expected" "$E2E_TMP/$p.listed" | grep '^[<>]' | tr '\n' ' ')"
done

# The promised files, whatever CMake installs.
must=(kelvra:/usr/bin/kelvra kelvra:/usr/bin/demo_windowed kelvra:/usr/bin/demo_desktop
    kelvra:/usr/bin/demo_fullscreen kelvra:/usr/bin/demo_console kelvra:/usr/share/kelvra/test.xm
    kelvra:/usr/share/applications/kelvra.desktop
    kelvra:/usr/share/metainfo/org.example.kelvra.metainfo.xml
    kelvra:/usr/share/icons/hicolor/scalable/apps/kelvra.svg kelvra:/usr/share/doc/kelvra/README.md.gz
    kelvra-record:/usr/bin/demo_record)
for size in 16 24 32 48 64 128 256; do
    must+=("kelvra:/usr/share/icons/hicolor/${size}x$size/apps/kelvra.png")
done
for m in "${must[@]}"; do
    grep -qx "${m#*:}" "$E2E_TMP/${m%%:*}.listed" || e2e_fail "${m%%:*} has no ${m#*:}"
done
for p in "${DEB_PACKAGES[@]}"; do
    for prog in $(sed -n 's|^/usr/bin/||p' "$E2E_TMP/$p.listed"); do
        grep -qx "/usr/share/man/man1/$prog.1.gz" "$E2E_TMP/$p.listed" ||
            e2e_fail "$p: no manual page for $prog"
    done
done
if [ "$where" = installed ]; then
    data=$root/usr/share/kelvra
else
    deb_unpack "$E2E_TMP/pkg"
    data=$E2E_TMP/pkg/usr/share/kelvra
fi
cmp -s "$SRC/assets/test.xm" "$data/test.xm" || e2e_fail "/usr/share/kelvra/test.xm is not assets/test.xm"
e2e_expect_eq "/usr/bin/kelvra" demo_desktop "$(readlink "${data%/share/kelvra}/bin/kelvra")"

# No set-user-id bit: an administrator grants it (dpkg-statoverride).
if [ "$where" = installed ]; then
    e2e_expect_eq "demo_fullscreen: mode and owner" "755 root:root" \
        "$(stat -c '%a %U:%G' "$root/usr/bin/demo_fullscreen")"
else
    e2e_expect_eq "demo_fullscreen: mode and owner" "-rwxr-xr-x root/root" \
        "$(dpkg-deb -c "$(deb_file kelvra)" | awk '$6 == "./usr/bin/demo_fullscreen" { print $1, $2 }')"
fi
e2e_pass
