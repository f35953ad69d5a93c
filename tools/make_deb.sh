#!/usr/bin/env bash
# Builds the Debian packages the Debian way: dpkg-buildpackage (debhelper,
# dh's CMake build system) on a copy of the tree, since it writes its build
# directories into the tree and its results beside it. Installs the build
# dependencies first (deps_build, deps_record and deps_deb: debian/control's
# Build-Depends). Leaves in OUT_DIR (default out/):
#   kelvra_DEBVERSION_amd64.deb          the demo programs, module, menu entry
#   kelvra-record_DEBVERSION_amd64.deb   demo_record (FFmpeg's libraries)
#   their -dbgsym packages, kelvra_DEBVERSION_amd64.buildinfo and .changes
#   kelvra_DEBVERSION_install_manifest.txt   the files CMake installed
#   deb-build.log
# VERSION is the CMake project's; debian/changelog must say the same.
# DEBVERSION is VERSION for this machine's Debian release (deps_deb_version:
# 1.0.0~deb12, 1.0.0~deb13): the packages depend on the library versions of
# the release they are built on, so each release gets its own build, named
# by a changelog entry the copy of the tree gets on top.
# DEB_BUILD_OPTIONS is passed on (parallel=N limits the build's jobs).
# Usage: tools/make_deb.sh [OUT_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/deps.sh
deps_ensure "${deps_build[@]}" "${deps_record[@]}" "${deps_deb[@]}"

out=${1:-out}
mkdir -p "$out"
out=$(cd "$out" && pwd)
version=$(deps_project_version)
[ -n "$version" ] || {
    echo "make_deb: no VERSION in CMakeLists.txt's project()" >&2
    exit 1
}
changelog=$(dpkg-parsechangelog -S Version)
if [ "$changelog" != "$version" ]; then
    echo "make_deb: debian/changelog is at $changelog, CMakeLists.txt at $version: make them" \
        "agree (for a new version, an entry by dch -v VERSION)" >&2
    exit 1
fi

debversion=$(deps_deb_version) || {
    echo "make_deb: no VERSION_ID or VERSION_CODENAME in /etc/os-release" >&2
    exit 1
}
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-unstable}")

work=$(mktemp -d "${TMPDIR:-/tmp}/kelvra-deb.XXXXXX")
trap 'rm -rf "$work"' EXIT
tree=$work/kelvra-$version
mkdir "$tree"
# The tree as it is, uncommitted changes included, without build trees or
# anything else git ignores.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z -co --exclude-standard | tar -c --null --ignore-failed-read -T - 2>/dev/null
else
    tar -c --exclude=./out --exclude=./.git .
fi | tar -x -C "$tree"
# The release's entry, by the latest entry's author, a second after it (a
# new entry must be newer; a fixed date keeps the same tree building the
# same packages).
{
    printf 'kelvra (%s) %s; urgency=medium\n\n' "$debversion" "$codename"
    printf '  * Built for %s.\n\n' "$(. /etc/os-release && echo "${PRETTY_NAME:-Debian $codename}")"
    printf ' -- %s  %s\n\n' "$(dpkg-parsechangelog -S Maintainer)" \
        "$(LC_ALL=C date -u -R -d "@$(($(dpkg-parsechangelog -S Timestamp) + 1))")"
    cat debian/changelog
} >"$tree/debian/changelog"
log=$out/deb-build.log
if ! (cd "$tree" && dpkg-buildpackage -us -uc -b) </dev/null >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "make_deb: dpkg-buildpackage failed; its whole output is in $log" >&2
    exit 1
fi
sed 's|^.*/debian/tmp/|/|' "$tree"/obj-*/install_manifest.txt | sort \
    >"$out/kelvra_${debversion}_install_manifest.txt"
rm -f "$out"/kelvra_*.changes "$out"/kelvra_*.buildinfo "$out"/kelvra*_amd64.deb
mv "$work"/*.deb "$work"/*.buildinfo "$work"/*.changes "$out/"
echo "Saved $out/kelvra_${debversion}_amd64.deb and kelvra-record_${debversion}_amd64.deb" \
    "(with their .buildinfo and .changes)."
