#!/usr/bin/env bash
# Builds the demo for 64-bit Windows into OUT/kelvra-VERSION-windows-x64.zip:
# demo_desktop.exe (one file: SDL2, libopenmpt and the C++ runtime linked
# into it), test.xm, LICENSE and README.txt.
#   build/windows.sh [OUT [CMAKE OPTION...]]   (OUT defaults to out; the
#   options go to the demo's configure, e.g. -DKELVRA_WERROR=ON)
# Steps, each skipped when its product is there already:
#   1. Debian's sources of the SDL2 and the libopenmpt that the native build
#      links, fetched with apt's source download through a private apt
#      configuration under OUT/windows-deps/apt (the machine's apt sources
#      stay as they are);
#   2. both built with the mingw-w64 cross compiler as static libraries
#      into OUT/windows-deps/prefix (side by side: about a minute on 15
#      cores, up to 7 on 2);
#   3. the demo by CMake with build/mingw-w64.cmake (OUT/windows-build),
#      and the zip.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/deps.sh
. build/source.sh
deps_ensure "${deps_windows[@]}"

out=$(mkdir -p "${1:-out}" && cd "${1:-out}" && pwd)
shift $(($# > 0 ? 1 : 0))
deps=$out/windows-deps
prefix=$deps/prefix
host=x86_64-w64-mingw32
jobs=$(nproc)

# windows_library NAME SOURCE CONFIGURE-OPTION...: configures and builds
# SOURCE out of its tree as a static library for Windows and installs it
# into $prefix; quiet unless it fails.
windows_library() {
    local name=$1 src=$2 build=$deps/build-$1
    shift 2
    rm -rf "$build"
    mkdir -p "$build"
    (cd "$build" && build_log "$deps/$name-configure.log" "$src/configure" --host="$host" \
        --prefix="$prefix" CFLAGS=-O2 CXXFLAGS=-O2 "$@")
    (cd "$build" && build_log "$deps/$name-build.log" make -j"$jobs" &&
        build_log "$deps/$name-install.log" make install)
    touch "$deps/$name.built"
}

windows_deps() {
    local sdl2 openmpt start=$SECONDS pids=() p status=0
    [ -f "$deps/sdl2.built" ] && [ -f "$deps/openmpt.built" ] && return 0
    sdl2=$(build_source "$deps" libsdl2-dev)
    openmpt=$(build_source "$deps" libopenmpt-dev)
    echo "Building SDL2 and libopenmpt for Windows (a few minutes at most, once)"
    if [ ! -f "$deps/sdl2.built" ]; then
        windows_library sdl2 "$sdl2" --disable-shared --enable-static &
        pids+=($!)
    fi
    if [ ! -f "$deps/openmpt.built" ]; then
        # Windows 7 and later: mingw's GCC 13 and later offer std::condition_variable
        # only from Vista on, and libopenmpt would otherwise aim at XP.
        windows_library openmpt "$openmpt" "${build_openmpt_options[@]}" \
            CPPFLAGS=-D_WIN32_WINNT=0x0601 &
        pids+=($!)
    fi
    for p in "${pids[@]}"; do wait "$p" || status=1; done
    [ "$status" -eq 0 ] || return 1
    echo "SDL2 and libopenmpt built in $((SECONDS - start)) s"
}

windows_deps
start=$SECONDS
version=$(deps_project_version)
zip=$out/kelvra-$version-windows-x64.zip
deps_build_quietly "$out/windows-build" -DCMAKE_TOOLCHAIN_FILE="$PWD/build/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DKELVRA_WINDOWS_DEPS="$prefix" -DKELVRA_WINDOWS_ZIP="$zip" "$@"
echo "Built $zip in $((SECONDS - start)) s"
