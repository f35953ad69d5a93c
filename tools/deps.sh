# Sourced by the scripts: makes sure the Debian packages a step needs are
# installed (as root it installs what is missing with apt-get; otherwise it
# prints the exact command to run as root and fails; quick when all is
# there), and configures and builds quietly. One package list per step; a
# script passes the lists of the steps it runs.

# What the README asks a fresh machine to have (the fresh-root test starts
# from exactly these).
deps_readme=(g++ cmake libgtest-dev git)
# Configure and build the programs and tools.
deps_build=(g++ cmake make pkg-config libx11-dev libxext-dev libxxf86dga-dev libxxf86vm-dev
    libxrandr-dev libdrm-dev libopenmpt-dev libsdl2-dev)
# demo_desktop's Present pacing on X11 (with XFixes' update regions) and
# its Wayland backend (the protocols' glue made by wayland-scanner, in
# libwayland-bin).
deps_build+=(libxpresent-dev libxfixes-dev libwayland-dev libwayland-bin wayland-protocols
    libxkbcommon-dev)
# demo_record (./demo.sh record, and the tests, which build it).
deps_record=(libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev)
# ./demo.sh without a display: a private Xvfb, the screenshot, the music file.
deps_demo=(xvfb x11-apps x11-utils imagemagick sox xdotool)
# ./demo.sh deb (tools/make_deb.sh), on top of deps_build and deps_record:
# Debian's packaging tools and what draws the icons. The three lists, less
# what build-essential stands for, are debian/control's Build-Depends (a
# test checks).
deps_deb=(build-essential dpkg-dev debhelper imagemagick)
# The web page (build/web.sh, ./demo.sh web): Emscripten (its Node.js also
# runs the page's server) and dpkg-source for apt's source download of
# libopenmpt.
# zopfli and brotli: the site's precompressed copies (build/web.sh).
deps_web=(emscripten dpkg-dev zopfli brotli)
# The Windows build (build/windows.sh, ./demo.sh windows): the mingw-w64
# cross compiler and its resource compiler, dpkg-source for apt's source
# download of SDL2 and libopenmpt, whose installed -dev packages name the
# versions to build, and the build tools.
deps_windows=(g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 dpkg-dev cmake make pkg-config
    libsdl2-dev libopenmpt-dev)
# The Windows build's tests, on top of deps_windows: wine runs the program.
deps_windows_test=(wine wine64)
# The web page's tests and picture, on top of deps_web: the browser they
# drive and npm for its driver. A Node.js from outside Debian brings its own
# npm and conflicts with Debian's npm package.
deps_web_test=(chromium)
command -v npm >/dev/null 2>&1 || deps_web_test+=(npm)
# tools/make_pictures.sh
deps_pictures=(imagemagick)
# ./test.sh: the tests and benchmarks (on top of deps_build). git and
# debootstrap make the fresh root; qemu, cpio and the decompressors the VM
# (kmod the load order of its DRM modules); strace holds a system call for
# the lost-server tests; sway, grim, wtype and jq run and read the Wayland
# tests' compositor; shfmt checks the
# scripts' format; XFixes reads the pointer's cursor, RENDER scales in the
# server for the desktop benchmark; lintian, desktop-file-utils, appstream
# and man-db check the packages; fusefat and dosfstools give demo_record a
# FAT file system; icewm is a window manager that keeps the fullscreen size
# when fullscreen is left.
deps_test=(libgtest-dev libbenchmark-dev clang-format shfmt xvfb xdotool faketime x11-apps
    x11-utils imagemagick sox xmp libxmp-dev tigervnc-standalone-server xserver-xorg-core
    xserver-xorg-video-dummy util-linux qemu-system-x86 debootstrap cpio xz-utils zstd kmod git ffmpeg
    openbox wmctrl weston xwayland strace libxfixes-dev libxrender-dev procps lintian
    desktop-file-utils appstream man-db icewm sway grim wtype jq)
deps_test+=(fusefat dosfstools)

# deps_project_version [DIR]: the CMake project's VERSION, read from
# DIR/CMakeLists.txt (the one place it is written; DIR defaults to .), for
# the steps and tests that name files by it.
deps_project_version() {
    sed -n 's/^project(kelvra VERSION \([^ )]*\).*/\1/p' "${1:-.}/CMakeLists.txt"
}

# deps_deb_version [DIR [OS_RELEASE]]: the version of the packages built on
# this machine (or the one OS_RELEASE, an os-release file, describes): the
# project's, for the Debian release they are built for: VERSION~debN
# (VERSION_ID N), or VERSION~CODENAME for a release not out yet (testing
# has no number). Each release gets its own build, and the newer release's
# sorts above the older's: 1.0.0~deb12 < 1.0.0~deb13 < 1.0.0~forky.
deps_deb_version() {
    local version release
    version=$(deps_project_version "${1:-.}")
    release=$(
        . "${2:-/etc/os-release}" || exit 1
        if [ -n "${VERSION_ID:-}" ]; then
            echo "deb$VERSION_ID"
        else
            echo "${VERSION_CODENAME:-}"
        fi
    )
    [ -n "$version" ] && [ -n "$release" ] || return 1
    echo "$version~$release"
}

# deps_web_driver OUT: the browser driver from npm (puppeteer-core, run on the
# system's Chromium) in OUT/web-test/node_modules, at the versions that
# tests/web/package-lock.json fixes; quick when they are there.
deps_web_driver() {
    local dir=$1/web-test
    mkdir -p "$dir"
    cmp -s tests/web/package-lock.json "$dir/package-lock.json" && [ -d "$dir/node_modules" ] &&
        return 0
    cp tests/web/package.json tests/web/package-lock.json "$dir/"
    if ! (cd "$dir" && npm ci --no-audit --no-fund) >"$dir/npm.log" 2>&1; then
        tail -n 30 "$dir/npm.log" >&2
        rm -f "$dir/package-lock.json" # so the next run tries again
        return 1
    fi
}

# deps_ensure PACKAGE...
deps_ensure() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null | grep -qx installed || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    # Sort out duplicates between the lists.
    mapfile -t missing < <(printf '%s\n' "${missing[@]}" | sort -u)
    # Other runs may hold the dpkg lock: wait for it rather than fail.
    local install=(apt-get -o DPkg::Lock::Timeout=900 install -y -q --no-install-recommends
        "${missing[@]}")
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing packages. Install them as root with:" >&2
        echo "  apt-get update && ${install[*]}" >&2
        return 1
    fi
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    local log status=0
    log=$(mktemp)
    { apt-get -o DPkg::Lock::Timeout=900 update -q && "${install[@]}"; } </dev/null >"$log" 2>&1 ||
        status=$?
    [ "$status" -eq 0 ] || tail -n 30 "$log" >&2
    rm -f "$log"
    return "$status"
}

# deps_build_quietly DIR [CMAKE OPTION...] [-- TARGET...]: configures the
# source tree (the current directory) into DIR with exactly the options
# given and builds the targets (all by default), with the logs in
# DIR/configure.log and DIR/build.log, shown only when a step fails.
deps_build_quietly() {
    local dir=$1 options=() targets=() t
    shift
    while [ $# -gt 0 ] && [ "$1" != -- ]; do
        options+=("$1")
        shift
    done
    [ $# -gt 0 ] && shift
    for t in "$@"; do targets+=(--target "$t"); done
    mkdir -p "$dir"
    if ! cmake -S . -B "$dir" "${options[@]}" >"$dir/configure.log" 2>&1; then
        cat "$dir/configure.log" >&2
        return 1
    fi
    if ! cmake --build "$dir" -j "$(nproc)" "${targets[@]}" >"$dir/build.log" 2>&1; then
        # The errors, not the whole log of a parallel build.
        grep -E -B2 -A6 'error|Error' "$dir/build.log" | head -n 200 >&2
        return 1
    fi
}
