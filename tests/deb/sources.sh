#!/usr/bin/env bash
# What the package's sources must agree with, by case:
#   version     the CMake project's VERSION (the one place it is written),
#               debian/changelog's latest entry, and the built packages'
#               (VERSION~debN for this machine's release)
#   build_deps  debian/control's Build-Depends and the package lists
#               ./demo.sh deb installs (deps_build, deps_record, deps_deb)
#   copyright   the installed copyright file: machine-readable, the
#               repository's LICENSE word for word
. "$SRC/tests/e2e/lib.sh"
. "$SRC/tools/deps.sh"
. "$SRC/tests/deb/common.sh"
case=$1
e2e_init "deb_e2e_$case"
cd "$SRC" || e2e_fail "no $SRC"
case $case in
version)
    [ -n "$DEB_PROJECT_VERSION" ] || e2e_fail "no VERSION in CMakeLists.txt's project()"
    e2e_expect_eq "debian/changelog's version" "$DEB_PROJECT_VERSION" \
        "$(dpkg-parsechangelog -S Version)"
    release=$(. /etc/os-release && echo "${VERSION_ID:+deb$VERSION_ID}")
    release=${release:-$(. /etc/os-release && echo "$VERSION_CODENAME")}
    e2e_expect_eq "the packages' version" "$DEB_PROJECT_VERSION~$release" "$DEB_VERSION"
    deb_need_built
    for p in "${DEB_PACKAGES[@]}"; do
        e2e_expect_eq "$p's version" "$DEB_VERSION" "$(dpkg-deb -f "$(deb_file "$p")" Version)"
    done
    ;;
build_deps)
    # Build-Depends leave out build-essential (the compiler, make, dpkg-dev),
    # which dpkg-buildpackage requires anyway; debhelper-compat is debhelper.
    wanted=$(printf '%s\n' "${deps_build[@]}" "${deps_record[@]}" "${deps_deb[@]}" |
        grep -vx -e build-essential -e g++ -e make -e dpkg-dev | sort -u)
    declared=$(sed -n '/^Build-Depends:/,/^[^ ]/p' debian/control | sed '$d' |
        sed 's/^Build-Depends://' | tr ',' '\n' | sed 's/(.*)//; s/ //g; /^$/d' |
        sed 's/^debhelper-compat$/debhelper/' | sort -u)
    [ "$wanted" = "$declared" ] || e2e_fail "debian/control's Build-Depends and the deps lists differ" \
        "(< lists, > control): $(diff <(echo "$wanted") <(echo "$declared") | grep '^[<>]' | tr '\n' ' ')"
    ;;
copyright)
    deb_need_built
    deb_unpack "$E2E_TMP/pkg"
    for p in "${DEB_PACKAGES[@]}"; do
        file=$E2E_TMP/pkg/usr/share/doc/$p/copyright
        [ -s "$file" ] || e2e_fail "$p has no /usr/share/doc/$p/copyright"
        e2e_expect_eq "$p: copyright format" \
            "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" "$(head -n1 "$file")"
        # The Files: * stanza names the holder and licence of LICENSE's
        # copyright line; the licence's stanza holds the rest of LICENSE.
        holder=$(sed -n 's/^Copyright (c) //p' LICENSE)
        stanza=$(awk '/^Files: \*$/ { on = 1 } on && /^$/ { exit } on' "$file")
        grep -qx "Copyright: $holder" <<<"$stanza" ||
            e2e_fail "$p: the Files: * stanza does not say Copyright: $holder"
        licence=$(sed -n 's/^License: //p' <<<"$stanza")
        awk -v l="License: $licence" '$0 == l { n++ } n == 2 && $0 != l' "$file" |
            sed 's/^ //; s/^\.$//' >"$E2E_TMP/licence.txt"
        sed '1,/^Copyright (c)/d' LICENSE | sed '1{/^$/d}' >"$E2E_TMP/LICENSE.txt"
        cmp -s "$E2E_TMP/LICENSE.txt" "$E2E_TMP/licence.txt" || e2e_fail \
            "$p: the $licence text differs from LICENSE: $(diff "$E2E_TMP/LICENSE.txt" "$E2E_TMP/licence.txt" | head -n 6)"
    done
    ;;
*) e2e_fail "unknown case: $case" ;;
esac
e2e_pass
