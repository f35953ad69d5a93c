# Shared helpers of the end-to-end tests. Source it from a bash test script:
#
#   . "$SRC/tests/e2e/lib.sh"
#   e2e_init window_title            # temp dir, EXIT trap
#   e2e_xvfb 24                      # private Xvfb, exports DISPLAY
#   e2e_start prog "$OUT/display_check"
#   id=$(e2e_wait_window Kelvra) || e2e_fail "no window"
#   ...
#   e2e_pass
#
# Every test gets private X servers (on free display numbers, through
# -displayfd) and a private temp dir, so tests run in parallel (ctest -j).
# Everything started here is stopped, and the temp dir removed, on exit.
# Needs: Xvfb, xdotool, xwd, ImageMagick (convert, compare, identify), ipcs;
# Xtigervnc for e2e_xtigervnc. The X-session part is tools/xsession.sh.
#
# Variables set for the test (read them, don't set them):
#   E2E_NAME      the test's name (e2e_init)
#   E2E_TMP       the test's private temp dir, removed on exit
#   E2E_ARTIFACTS where failure evidence is kept, the folder per ctest entry
#                 that the unit tests use too (tests/test_artifacts.h):
#                 $KELVRA_TEST_ARTIFACTS (ctest sets it) or $OUT/test-artifacts,
#                 then /$E2E_NAME (made on first use)
#   E2E_SERVER_PID  PID of the X server started last
#   E2E_PID       PID of the program started last with e2e_start
#   XS_SERVERS    (tools/xsession.sh) add a server's PID to stop it on exit
#   DISPLAY       exported by e2e_xvfb / e2e_xtigervnc / e2e_xserver
# Variables read: OUT (build tree), E2E_KEEP=1 keeps the temp dir,
# E2E_IPC_NAMESPACE=own (below).

set -uo pipefail

# With E2E_IPC_NAMESPACE=own (ctest sets it for every test) and as root, the
# test runs in an IPC namespace of its own: its X servers and programs see
# only the test's own SysV segments, so no segment id can meet another test's
# (or another suite's on the same machine), and "no segment left" looks at
# exactly the test's own. Re-runs the sourcing script.
if [ "${E2E_IPC_NAMESPACE:-}" = own ] && [ "$(id -u)" -eq 0 ] &&
    [ "${BASH_SOURCE[1]:-}" = "$0" ] && unshare --ipc true 2>/dev/null; then
    export E2E_IPC_NAMESPACE=entered
    exec unshare --ipc bash "$0" "$@"
fi

# The X-session helpers ./demo.sh uses too; the e2e_* functions below add
# the tests' own behaviour (failing the test, the state it reads).
. "$(dirname "${BASH_SOURCE[0]}")/../../tools/xsession.sh"

E2E_ON_EXIT=() # extra commands (strings) run first on exit

# e2e_init NAME: starts a test: sets E2E_NAME, makes E2E_TMP, installs the
# EXIT trap (e2e_cleanup). Call it once, first.
e2e_init() {
    E2E_NAME=$1
    E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/kelvra-e2e-$E2E_NAME.XXXXXX") || {
        echo "FAIL: $E2E_NAME: cannot make a temp dir" >&2
        exit 1
    }
    E2E_ARTIFACTS=${KELVRA_TEST_ARTIFACTS:-${OUT:-$E2E_TMP}/test-artifacts}/$E2E_NAME
    xs_init "$E2E_TMP"
    E2E_CONVERT=$XS_CONVERT
    trap e2e_cleanup EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
}

# e2e_on_exit COMMAND: runs COMMAND (a string, eval'd) at exit, before the
# programs and servers are stopped.
e2e_on_exit() {
    E2E_ON_EXIT+=("$1")
}

# e2e_cleanup: the EXIT trap: runs the e2e_on_exit commands, kills the
# programs, stops the X servers (TERM, then KILL after 3 s), removes E2E_TMP
# (unless E2E_KEEP=1). Safe to call more than once.
e2e_cleanup() {
    local status=$? c
    for c in "${E2E_ON_EXIT[@]}"; do eval "$c" || true; done
    E2E_ON_EXIT=()
    xs_stop
    if [ -n "${E2E_TMP:-}" ] && [ "${E2E_KEEP:-0}" != 1 ]; then
        rm -rf "$E2E_TMP"
    fi
    return $status
}

# e2e_fail MESSAGE...: prints "FAIL: NAME: MESSAGE" on stderr and exits 1.
e2e_fail() {
    echo "FAIL: ${E2E_NAME:-e2e}: $*" >&2
    exit 1
}

# e2e_pass: prints "PASS: NAME" and exits 0.
e2e_pass() {
    echo "PASS: ${E2E_NAME:-e2e}"
    exit 0
}

# e2e_skip MESSAGE...: prints "SKIP: NAME: MESSAGE" and exits 77 (register
# the test with SKIP_RETURN_CODE 77 so ctest shows it as skipped).
e2e_skip() {
    echo "SKIP: ${E2E_NAME:-e2e}: $*"
    exit 77
}

# e2e_need TOOL...: fails the test with "no TOOL" for the first TOOL that
# is not on PATH.
e2e_need() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || e2e_fail "no $tool"
    done
}

# e2e_xserver LOG COMMAND [ARGS...]: xs_server (an X server on a free
# display, DISPLAY exported); sets E2E_SERVER_PID. Returns 1 if it did not
# start.
e2e_xserver() {
    xs_server "$@" || return 1
    E2E_SERVER_PID=$XS_SERVER_PID
}

# e2e_xvfb DEPTH [EXTRA ARGS...]: a private Xvfb with one screen of
# ${E2E_GEOMETRY:-1024x768} at DEPTH (8, 15, 16, 24, 30), no TCP; EXTRA ARGS
# go to Xvfb (e.g. -extension MIT-SHM). Exports DISPLAY, sets
# E2E_SERVER_PID. Fails the test if the server does not start.
e2e_xvfb() {
    XS_GEOMETRY=${E2E_GEOMETRY:-1024x768} xs_xvfb "$@" || e2e_fail "Xvfb at depth $1 did not start"
    E2E_SERVER_PID=$XS_SERVER_PID
}

# e2e_xtigervnc DEPTH PIXELFORMAT [EXTRA ARGS...]: starts a private
# Xtigervnc (no TCP, no RFB port, no security) of ${E2E_GEOMETRY:-1024x768}
# at DEPTH with -pixelformat PIXELFORMAT (rgb888, bgr888, rgb565, bgr565):
# the way to get BGR default visuals. Its RFB listener is a socket in the
# test's own directory (tigervnc 1.15 refuses to run with none at all).
# Exports DISPLAY, sets E2E_SERVER_PID. Fails the test if the server does
# not start.
e2e_xtigervnc() {
    local depth=$1 fmt=$2
    shift 2
    e2e_xserver "$E2E_TMP/xtigervnc.$depth.$fmt.log" Xtigervnc -nolisten tcp -rfbport -1 \
        -rfbunixpath "$E2E_TMP/vnc.$depth.$fmt" -localhost -SecurityTypes None -geometry "${E2E_GEOMETRY:-1024x768}" \
        -depth "$depth" -pixelformat "$fmt" "$@" ||
        e2e_fail "Xtigervnc at depth $depth $fmt did not start"
}

# e2e_openbox: starts openbox on $DISPLAY and waits until the window manager
# has announced itself. Fails the test if it does not.
e2e_openbox() {
    local i
    command -v openbox >/dev/null && command -v wmctrl >/dev/null || e2e_fail "no openbox or wmctrl"
    e2e_start openbox openbox --sm-disable
    for ((i = 0; i < 100; i++)); do
        wmctrl -m 2>/dev/null | grep -q '^Name: Openbox' && return 0
        sleep 0.1
    done
    e2e_fail "openbox did not start: $(cat "$E2E_TMP/openbox.err")"
}

# e2e_weston: starts weston's headless compositor (pixman) of
# ${E2E_GEOMETRY:-1024x768} with Xwayland and a desktop without a panel
# (weston 14 keeps even a fullscreen window off its panel): the whole output
# is the windows'. Exports DISPLAY (Xwayland itself starts on the first X
# connection). Fails the test if it gives no display.
e2e_weston() {
    local log=$E2E_TMP/weston.log geometry=${E2E_GEOMETRY:-1024x768} i
    command -v weston >/dev/null && command -v Xwayland >/dev/null || e2e_fail "no weston or Xwayland"
    export XDG_RUNTIME_DIR=$E2E_TMP/xdg
    mkdir -m 700 "$XDG_RUNTIME_DIR" || e2e_fail "no runtime dir"
    printf '[shell]\npanel-position=none\n' >"$E2E_TMP/weston.ini"
    weston --config="$E2E_TMP/weston.ini" --backend=headless-backend.so --use-pixman \
        --width="${geometry%x*}" \
        --height="${geometry#*x}" --xwayland --socket=wayland-kelvra --idle-time=0 --log="$log" \
        >"$E2E_TMP/weston.out" 2>&1 </dev/null &
    XS_SERVERS+=("$!") # stopped with TERM, so that it takes Xwayland along
    for ((i = 0; i < 100; i++)); do
        DISPLAY=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$log" 2>/dev/null)
        [ -n "$DISPLAY" ] && export DISPLAY && return 0
        sleep 0.1
    done
    e2e_fail "weston gave no X display: $(tail -n 5 "$log")"
}

# e2e_sway [CONFIG LINE...]: starts sway's headless compositor (pixman, no
# input devices, no Xwayland) with one output of ${E2E_GEOMETRY:-1024x768}
# and the CONFIG LINEs, as nobody (sway refuses root) in a runtime dir that
# nobody owns; exports XDG_RUNTIME_DIR, WAYLAND_DISPLAY and SWAYSOCK (a root
# client may connect). Sets E2E_COMPOSITOR_PID. Fails the test if it does not
# come up.
e2e_sway() {
    local geometry=${E2E_GEOMETRY:-1024x768} dir i line
    command -v sway >/dev/null && command -v swaymsg >/dev/null || e2e_fail "no sway"
    # Outside E2E_TMP, which nobody may not enter.
    dir=$(mktemp -d "${TMPDIR:-/tmp}/kelvra-sway.XXXXXX") || e2e_fail "no runtime dir"
    e2e_on_exit "rm -rf '$dir'"
    {
        echo "output HEADLESS-1 mode $geometry position 0 0"
        echo "default_border none"
        echo "xwayland disable"
        for line in "$@"; do echo "$line"; done
    } >"$dir/sway.conf"
    chown nobody:nogroup "$dir" && chmod 700 "$dir" || e2e_fail "cannot hand the runtime dir to nobody"
    env -u DISPLAY -u WAYLAND_DISPLAY HOME="$dir" XDG_RUNTIME_DIR="$dir" WLR_BACKENDS=headless \
        WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
        setpriv --reuid=nobody --regid=nogroup --clear-groups \
        sway --unsupported-gpu -c "$dir/sway.conf" >"$E2E_TMP/sway.log" 2>&1 </dev/null &
    E2E_COMPOSITOR_PID=$!
    XS_SERVERS+=("$E2E_COMPOSITOR_PID")
    export XDG_RUNTIME_DIR=$dir
    for ((i = 0; i < 100; i++)); do
        SWAYSOCK=$(compgen -G "$dir/sway-ipc.*.sock" | head -n 1)
        if [ -n "$SWAYSOCK" ] && [ -S "$dir/wayland-1" ]; then
            export SWAYSOCK WAYLAND_DISPLAY=wayland-1
            swaymsg -t get_version >/dev/null 2>&1 && return 0
        fi
        kill -0 "$E2E_COMPOSITOR_PID" 2>/dev/null || break
        sleep 0.1
    done
    e2e_fail "sway did not start: $(tail -n 5 "$E2E_TMP/sway.log")"
}

# e2e_weston_wayland: weston's headless compositor (pixman) of
# ${E2E_GEOMETRY:-1024x768} without Xwayland and without a panel (as in
# e2e_weston), its screen capture on (--debug); exports XDG_RUNTIME_DIR and
# WAYLAND_DISPLAY. Sets E2E_COMPOSITOR_PID. Fails the test if its socket
# does not appear.
e2e_weston_wayland() {
    local geometry=${E2E_GEOMETRY:-1024x768} i
    command -v weston >/dev/null || e2e_fail "no weston"
    export XDG_RUNTIME_DIR=$E2E_TMP/xdg
    mkdir -m 700 "$XDG_RUNTIME_DIR" || e2e_fail "no runtime dir"
    printf '[shell]\npanel-position=none\n' >"$E2E_TMP/weston.ini"
    env -u DISPLAY -u WAYLAND_DISPLAY weston --config="$E2E_TMP/weston.ini" \
        --backend=headless-backend.so --use-pixman \
        --width="${geometry%x*}" --height="${geometry#*x}" --socket=wayland-kelvra \
        --idle-time=0 --debug --log="$E2E_TMP/weston.log" >"$E2E_TMP/weston.out" 2>&1 </dev/null &
    E2E_COMPOSITOR_PID=$!
    XS_SERVERS+=("$E2E_COMPOSITOR_PID")
    for ((i = 0; i < 100; i++)); do
        grep -q 'launching' "$E2E_TMP/weston.log" 2>/dev/null && [ -S "$XDG_RUNTIME_DIR/wayland-kelvra" ] &&
            export WAYLAND_DISPLAY=wayland-kelvra && return 0
        sleep 0.1
    done
    e2e_fail "weston did not start: $(tail -n 5 "$E2E_TMP/weston.log")"
}

# e2e_unused_display: prints a display name (":N") on which no server runs
# (no socket, no lock file; a high number that -displayfd won't reach soon).
e2e_unused_display() {
    local n
    while :; do
        n=$((5000 + RANDOM % 20000))
        [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
    done
    echo ":$n"
}

# e2e_start NAME COMMAND [ARGS...]: xs_start (stdout and stderr in
# $E2E_TMP/NAME.out and NAME.err, stdin from /dev/null; killed on exit);
# sets E2E_PID to the program's own PID (so ipcs cpid matches).
e2e_start() {
    xs_start "$@"
    E2E_PID=$XS_PID
}

# e2e_running PID: true while a program started with e2e_start runs.
e2e_running() {
    xs_running "$@"
}

# e2e_wait_exit PID [TIMEOUT_S]: waits for a program started with e2e_start
# to end (10 s by default) and prints its exit status; after the timeout it
# kills it and prints 124. Returns 0 either way. Works inside $(...).
e2e_wait_exit() {
    xs_wait_exit "$@"
}

# e2e_wait_window NAME [TIMEOUT_S]: waits (10 s by default) for a window
# named exactly NAME and prints its id. Returns 1 on timeout.
e2e_wait_window() {
    xs_wait_window "$@"
}

# e2e_window_size ID: prints the window's size as WIDTHxHEIGHT.
e2e_window_size() {
    xdotool getwindowgeometry "$1" | sed -n 's/^ *Geometry: *//p'
}

# e2e_send_escape ID: sends an Escape key press to window ID (XSendEvent;
# needs no focus or window manager). Only the press: a release would fail
# with BadWindow once the program has quit on the press.
e2e_send_escape() {
    xdotool keydown --window "$1" Escape
}

# e2e_screenshot ID|root OUT.png: takes the window's (or the root's)
# contents, pixel-exact, into a PNG. Returns non-zero on failure.
e2e_screenshot() {
    xs_screenshot "$@"
}

# e2e_image_size FILE: prints WIDTHxHEIGHT of an image.
e2e_image_size() {
    identify -format '%wx%h' "$1"
}

# e2e_compare EXPECTED ACTUAL [LABEL]: compares two images pixel by pixel
# (RGB values, not file bytes). Equal: returns 0. Otherwise prints the
# count of differing pixels (or the size mismatch) on stderr, keeps
# LABEL-expected.png, LABEL-actual.png and LABEL-diff.png in E2E_ARTIFACTS
# (names printed) and returns 1. LABEL defaults to "image".
e2e_compare() {
    local exp=$1 act=$2 label=${3:-image} se sa count
    se=$(e2e_image_size "$exp") || return 1
    sa=$(e2e_image_size "$act") || return 1
    if [ "$se" = "$sa" ]; then
        count=$(compare -metric AE "$exp" "$act" null: 2>&1)
        [ "$count" = 0 ] && return 0
    fi
    mkdir -p "$E2E_ARTIFACTS"
    "$E2E_CONVERT" "$exp" -alpha off "png:$E2E_ARTIFACTS/$label-expected.png"
    "$E2E_CONVERT" "$act" -alpha off "png:$E2E_ARTIFACTS/$label-actual.png"
    if [ "$se" != "$sa" ]; then
        echo "$label: size $sa, expected $se; kept $E2E_ARTIFACTS/$label-actual.png" >&2
        return 1
    fi
    compare "$exp" "$act" "png:$E2E_ARTIFACTS/$label-diff.png" 2>/dev/null
    echo "$label: $count pixels differ; kept $E2E_ARTIFACTS/$label-{expected,actual,diff}.png" >&2
    return 1
}

# e2e_shm_segments PID...: prints the SysV shared memory segments (ipcs -m
# lines: shmid owner cpid lpid) created by any of the given PIDs.
e2e_shm_segments() {
    ipcs -m -p | awk -v pids=" $* " '$1 ~ /^[0-9]+$/ && index(pids, " " $3 " ") { print }'
}

# e2e_no_shm_left PID... : checks that no SysV shared memory segment created
# by the given PIDs remains, allowing the X server 5 s to detach after the
# client ended. Returns 0 if none is left; else prints them and returns 1.
e2e_no_shm_left() {
    local i left
    for ((i = 0; i < 50; i++)); do
        left=$(e2e_shm_segments "$@")
        [ -z "$left" ] && return 0
        sleep 0.1
    done
    echo "shared memory segments left (shmid owner cpid lpid):" >&2
    echo "$left" >&2
    return 1
}

# e2e_preload_path FILE: prints a path of FILE fit for LD_PRELOAD, which
# splits at spaces and colons: a copy in E2E_TMP when FILE's path holds one.
e2e_preload_path() {
    local path=$1
    case $path in *[\ :]*)
        path=$E2E_TMP/${1##*/}
        [ -e "$path" ] || cp "$1" "$path" || return 1
        ;;
    esac
    case $path in *[\ :]*)
        echo "no path without spaces or colons for $1: $path" >&2
        return 1
        ;;
    esac
    echo "$path"
}

# e2e_expect_eq WHAT EXPECTED ACTUAL: fails the test unless equal, printing
# both (with printf %q, so newlines and spaces show).
e2e_expect_eq() {
    [ "$2" = "$3" ] && return 0
    e2e_fail "$1: expected $(printf '%q' "$2"), got $(printf '%q' "$3")"
}

# e2e_expect_file_eq WHAT EXPECTED_TEXT FILE: fails the test unless FILE
# holds exactly EXPECTED_TEXT (byte for byte, trailing newlines included).
e2e_expect_file_eq() {
    local expf=$E2E_TMP/expect.$$.txt
    printf '%s' "$2" >"$expf"
    cmp -s "$expf" "$3" && return 0
    e2e_fail "$1: expected $(printf '%s' "$2" | cat -A), got $(cat -A "$3") (cat -A: \$ ends a line)"
}

# e2e_music_dir NAME: a working directory of the test's own, holding the real
# test.xm as the programs read it; prints its path.
e2e_music_dir() {
    local dir=$E2E_TMP/$1
    mkdir -p "$dir" && cp "$OUT/test.xm" "$dir/test.xm" && echo "$dir"
}
