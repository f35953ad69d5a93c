#!/usr/bin/env bash
# Builds the Debian packages the Debian way: dpkg-buildpackage (debhelper,
# dh's CMake build system) on a copy of the tree, since it writes its build
# directories into the tree and its results beside it. Installs the build
# dependencies first (deps_build, deps_record and deps_deb: debian/control's
# Build-Depends). Leaves in OUT_DIR (default out/):
#   kelvra_VERSION_amd64.deb          the demo programs, module, menu entry
#   kelvra-record_VERSION_amd64.deb   demo_record (FFmpeg's libraries)
#   their -dbgsym packages, kelvra_VERSION_amd64.buildinfo and .changes
#   kelvra_VERSION_install_manifest.txt   the files CMake installed
#   deb-build.log
# VERSION is the CMake project's; debian/changelog must say the same.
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
log=$out/deb-build.log
if ! (cd "$tree" && dpkg-buildpackage -us -uc -b) </dev/null >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "make_deb: dpkg-buildpackage failed; its whole output is in $log" >&2
    exit 1
fi
sed 's|^.*/debian/tmp/|/|' "$tree"/obj-*/install_manifest.txt | sort \
    >"$out/kelvra_${version}_install_manifest.txt"
rm -f "$out"/kelvra_*.changes "$out"/kelvra_*.buildinfo "$out"/kelvra*_amd64.deb
mv "$work"/*.deb "$work"/*.buildinfo "$work"/*.changes "$out/"
echo "Saved $out/kelvra_${version}_amd64.deb and kelvra-record_${version}_amd64.deb" \
    "(with their .buildinfo and .changes)."
