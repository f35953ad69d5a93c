#!/usr/bin/env bash
# The demo in one command. Installs what is missing, builds, and runs:
#   ./demo.sh          demo_windowed on $DISPLAY; with no display, on a private
#                      virtual one, keeping a screenshot taken mid-run
#                      (out/demo.png) and the music that played (out/demo.wav)
#   ./demo.sh record   the whole run, picture and music, into out/demo.mp4
#   ./demo.sh desktop  demo_desktop on $DISPLAY, filling the screen (needs a display)
#   ./demo.sh deb      the Debian packages, out/kelvra_VERSION_amd64.deb and
#                      out/kelvra-record_VERSION_amd64.deb
#   ./demo.sh web [PORT]  the web page built into out/web and served on
#                      http://127.0.0.1:PORT/ (PORT, else $KELVRA_WEB_PORT, else
#                      8000), loopback only, until Ctrl-C
#   ./demo.sh windows  the program for Windows, in
#                      out/kelvra-VERSION-windows-x64.zip
#   ./demo.sh --help   the usage line (on standard output)
# Each step configures out/ with the options it states, whatever an earlier
# configure (./test.sh's, say) left in the cache.
set -euo pipefail
cd "$(dirname "$0")"
. tools/deps.sh

# The programs alone: no tests, no sanitizers.
demo_options=(-DBUILD_TESTING=OFF -DKELVRA_SANITIZE=OFF)

demo_run() {
    if [ -n "${DISPLAY:-}" ]; then
        deps_ensure "${deps_build[@]}"
    else
        deps_ensure "${deps_build[@]}" "${deps_demo[@]}"
    fi
    deps_build_quietly out "${demo_options[@]}" -- demo_windowed
    cd out # test.xm sits beside the program
    set +e # from here on the demo's own status decides
    if [ -n "${DISPLAY:-}" ]; then
        ./demo_windowed
        local status=$?
        [ "$status" -eq 0 ] || echo "demo_windowed ended with status $status" >&2
        exit "$status"
    fi
    demo_run_virtual
}

# demo_run_virtual: the run on a private Xvfb, from out/.
demo_run_virtual() {
    echo "No display: running on a private Xvfb (about 41 s)."
    . ../tools/xsession.sh
    local status window= i
    # Global: the exit trap runs after this function's locals are gone.
    demo_tmp=$(mktemp -d "${TMPDIR:-/tmp}/kelvra-demo.XXXXXX")
    xs_init "$demo_tmp"
    trap 'xs_stop; rm -rf "$demo_tmp"' EXIT
    xs_xvfb 24 || exit 1
    rm -f demo.raw demo.png demo.wav
    SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$PWD/demo.raw xs_start demo ./demo_windowed

    # The window, or the demo's own messages if it ends before showing one.
    for ((i = 0; i < 20; i++)); do
        window=$(xs_wait_window Kelvra 1) && break
        xs_running "$XS_PID" || break
    done
    if [ -z "$window" ]; then
        status=$(xs_wait_exit "$XS_PID" 1)
        cat "$XS_DIR/demo.out"
        cat "$XS_DIR/demo.err" >&2
        echo "demo_windowed showed no window and ended with status $status" >&2
        [ "$status" -ne 0 ] || status=1
        exit "$status"
    fi
    sleep 20
    xs_screenshot "$window" demo.png || echo "No screenshot taken" >&2
    status=$(xs_wait_exit "$XS_PID" 60)
    cat "$XS_DIR/demo.out"
    cat "$XS_DIR/demo.err" >&2
    if [ "$status" -ne 0 ]; then
        echo "demo_windowed ended with status $status" >&2
        exit "$status"
    fi
    sox -t raw -r 44100 -e signed-integer -b 16 -c 2 -L demo.raw demo.wav && rm -f demo.raw
    echo "Saved out/demo.png (mid-run screenshot) and out/demo.wav (the music)."
}

demo_record() {
    deps_ensure "${deps_build[@]}" "${deps_record[@]}"
    deps_build_quietly out "${demo_options[@]}" -DKELVRA_RECORD=ON -- demo_record
    cd out # test.xm sits beside the tool
    ./demo_record demo.mp4
    echo "Saved out/demo.mp4 (the whole run, picture and music)."
}

# demo_desktop: filling a screen means the user's own: with no display,
# say so rather than fill an invisible one.
demo_desktop() {
    if [ -z "${DISPLAY:-}" ]; then
        echo "./demo.sh desktop fills your screen, but no X display is set (DISPLAY)." >&2
        echo "Run it in a desktop session, or ./demo.sh for a run on a virtual display." >&2
        exit 1
    fi
    deps_ensure "${deps_build[@]}"
    deps_build_quietly out "${demo_options[@]}" -- demo_desktop
    cd out # test.xm sits beside the program
    exec ./demo_desktop
}

# demo_deb: dpkg-buildpackage on a copy of the tree (tools/make_deb.sh).
demo_deb() {
    tools/make_deb.sh out
}

# demo_web [PORT]: build/web.sh, then out/web served by a small Node.js
# server (Node.js comes with Emscripten), which prints the URL.
demo_web() {
    local port=${1:-${KELVRA_WEB_PORT:-8000}}
    # A wrong port is said before the build, where Node is already there.
    if command -v node >/dev/null; then node tools/web_serve.js --check-port "$port" || exit; fi
    build/web.sh out
    echo "Serving out/web on the loopback interface only; Ctrl-C stops."
    exec node tools/web_serve.js out/web "$port"
}

# demo_windows: build/windows.sh (a cross build: nothing runs here).
demo_windows() {
    build/windows.sh out
    echo "Saved out/kelvra-$(deps_project_version)-windows-x64.zip (unpack it on Windows," \
        "start demo_desktop.exe)."
}

usage="usage: ./demo.sh [record|desktop|deb|web [PORT]|windows]"
case ${1:-} in
"") demo_run ;;
record) demo_record ;;
desktop) demo_desktop ;;
deb) demo_deb ;;
web) demo_web "${@:2}" ;;
windows) demo_windows ;;
-h | --help) echo "$usage" ;;
*)
    echo "$usage" >&2
    exit 2
    ;;
esac
