# What the package tests share: the packages that deb_e2e_build made (in
# $OUT/deb, once per test run), the files each must hold, and the fresh
# root of this machine's Debian release they are installed in by
# deb_e2e_install.

DEB_DIR=$OUT/deb
. "$SRC/tools/deps.sh"
# The project's version, and the packages' (for this machine's release).
DEB_PROJECT_VERSION=$(deps_project_version "$SRC")
DEB_VERSION=$(deps_deb_version "$SRC")
DEB_PACKAGES=(kelvra kelvra-record)
DEB_CACHE=$OUT/fresh-root

# deb_file PACKAGE: the path of PACKAGE's .deb.
deb_file() {
    echo "$DEB_DIR/${1}_${DEB_VERSION}_amd64.deb"
}

# deb_need_built: fails the test unless both packages are there.
deb_need_built() {
    [ -n "$DEB_VERSION" ] || e2e_fail "no VERSION in $SRC/CMakeLists.txt or no release in /etc/os-release"
    local p
    for p in "${DEB_PACKAGES[@]}"; do
        [ -s "$(deb_file "$p")" ] || e2e_fail "no $(deb_file "$p") (deb_e2e_build makes it)"
    done
}

# deb_expected_files PACKAGE: the files (not directories) PACKAGE must hold,
# sorted: what CMake installed, split as debian/rules splits it (the
# recorder's files to kelvra-record, the rest to kelvra), manual pages
# compressed, and the package's copyright and changelog (and kelvra's README).
deb_expected_files() {
    local p=$1 manifest=$DEB_DIR/kelvra_${DEB_VERSION}_install_manifest.txt
    [ -s "$manifest" ] || e2e_fail "no $manifest (deb_e2e_build makes it)"
    {
        if [ "$p" = kelvra-record ]; then
            grep demo_record "$manifest"
        else
            grep -v demo_record "$manifest"
        fi | sed 's|^\(/usr/share/man/.*\.[0-9]\)$|\1.gz|'
        echo "/usr/share/doc/$p/copyright"
        echo "/usr/share/doc/$p/changelog.gz"
        [ "$p" = kelvra ] && echo /usr/share/doc/kelvra/README.md.gz
    } | sort
}

# deb_listed_files PACKAGE: the files (not directories) in PACKAGE's .deb.
deb_listed_files() {
    dpkg-deb -c "$(deb_file "$1")" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }' | sort
}

# deb_unpack DIR: both packages' files under DIR.
deb_unpack() {
    local p
    mkdir -p "$1"
    for p in "${DEB_PACKAGES[@]}"; do
        dpkg-deb -x "$(deb_file "$p")" "$1" || e2e_fail "dpkg-deb -x $(deb_file "$p") failed"
    done
}

# The roots deb_e2e_install makes (debootstrap refuses a path with a space,
# so they lie outside OUT); the one made last is named in DEB_DIR/root.path.
DEB_ROOT_TEMPLATE=/var/tmp/kelvra-deb-root.XXXXXX

# deb_root_made: prints the root named in DEB_DIR/root.path, if it is one of
# ours (nothing else is ever removed); returns 1 otherwise.
deb_root_made() {
    local root
    root=$(cat "$DEB_DIR/root.path" 2>/dev/null)
    [[ $root == ${DEB_ROOT_TEMPLATE%XXXXXX}?????? && -d $root ]] || return 1
    echo "$root"
}

# deb_root: prints the root the packages are installed in (deb_e2e_install).
deb_root() {
    local root
    root=$(deb_root_made) && [ -d "$root/usr/share/kelvra" ] ||
        e2e_fail "no root with the packages installed (deb_e2e_install makes it)"
    echo "$root"
}
