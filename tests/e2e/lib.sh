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
# Xtigervnc for e2e_xtigervnc.
#
# Variables set for the test (read them, don't set them):
#   E2E_NAME      the test's name (e2e_init)
#   E2E_TMP       the test's private temp dir, removed on exit
#   E2E_ARTIFACTS where failure evidence is kept: $E2E_ARTIFACT_DIR or
#                 $OUT/e2e-artifacts, then /$E2E_NAME (made on first use)
#   E2E_SERVER_PID  PID of the X server started last
#   E2E_PID       PID of the program started last with e2e_start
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

# The real ImageMagick, not a wrapper that may stand earlier on PATH.
if [ -x /usr/bin/convert ]; then
    E2E_CONVERT=/usr/bin/convert
else
    E2E_CONVERT=convert
fi

E2E_SERVERS=()   # X server PIDs, stopped on exit
E2E_PROCS=()     # program PIDs, killed on exit
E2E_WRAPPERS=()  # the subshells of e2e_start that record the exit status
E2E_ON_EXIT=()   # extra commands (strings) run first on exit

# e2e_init NAME: starts a test: sets E2E_NAME, makes E2E_TMP, installs the
# EXIT trap (e2e_cleanup). Call it once, first.
e2e_init() {
    E2E_NAME=$1
    E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/kelvra-e2e-$E2E_NAME.XXXXXX") || {
        echo "FAIL: $E2E_NAME: cannot make a temp dir" >&2
        exit 1
    }
    E2E_ARTIFACTS=${E2E_ARTIFACT_DIR:-${OUT:-$E2E_TMP}/e2e-artifacts}/$E2E_NAME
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
    local status=$? c p i
    for c in "${E2E_ON_EXIT[@]}"; do eval "$c" || true; done
    E2E_ON_EXIT=()
    for p in "${E2E_PROCS[@]}"; do kill -KILL "$p" 2>/dev/null; done
    for p in "${E2E_WRAPPERS[@]}"; do wait "$p" 2>/dev/null; done
    E2E_PROCS=()
    E2E_WRAPPERS=()
    for p in "${E2E_SERVERS[@]}"; do kill -TERM "$p" 2>/dev/null; done
    for p in "${E2E_SERVERS[@]}"; do
        for ((i = 0; i < 30; i++)); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
        kill -KILL "$p" 2>/dev/null
        wait "$p" 2>/dev/null
    done
    E2E_SERVERS=()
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

# e2e_xserver LOG COMMAND [ARGS...]: starts an X server command with
# "-displayfd 3" appended (it must accept -displayfd), on a free display it
# picks itself; waits (20 s at most) until it is ready; exports DISPLAY=:N;
# sets E2E_SERVER_PID. Its output goes to LOG. Returns 1 if it did not start
# (the log's tail is printed).
e2e_xserver() {
    local log=$1 fdfile i n
    shift
    fdfile=$(mktemp "$E2E_TMP/displayfd.XXXXXX")
    "$@" -displayfd 3 3>"$fdfile" >"$log" 2>&1 </dev/null &
    E2E_SERVER_PID=$!
    E2E_SERVERS+=("$E2E_SERVER_PID")
    for ((i = 0; i < 200; i++)); do
        n=$(head -n1 "$fdfile" 2>/dev/null)
        if [[ $n =~ ^[0-9]+$ ]]; then
            export DISPLAY=:$n
            return 0
        fi
        kill -0 "$E2E_SERVER_PID" 2>/dev/null || break
        sleep 0.1
    done
    echo "X server did not start: $*" >&2
    tail -n 20 "$log" >&2
    return 1
}

# e2e_xvfb DEPTH [EXTRA ARGS...]: starts a private Xvfb with one screen of
# ${E2E_GEOMETRY:-1024x768} at DEPTH (8, 15, 16, 24, 30), no TCP; EXTRA ARGS
# go to Xvfb (e.g. -extension MIT-SHM). Exports DISPLAY, sets
# E2E_SERVER_PID. Fails the test if the server does not start.
e2e_xvfb() {
    local depth=$1
    shift
    e2e_xserver "$E2E_TMP/xvfb.$depth.log" Xvfb -nolisten tcp -noreset \
        -screen 0 "${E2E_GEOMETRY:-1024x768}x$depth" "$@" ||
        e2e_fail "Xvfb at depth $depth did not start"
}

# e2e_xtigervnc DEPTH PIXELFORMAT [EXTRA ARGS...]: starts a private
# Xtigervnc (no TCP, no RFB port, no security) of ${E2E_GEOMETRY:-1024x768}
# at DEPTH with -pixelformat PIXELFORMAT (rgb888, bgr888, rgb565, bgr565):
# the way to get BGR default visuals. Exports DISPLAY, sets E2E_SERVER_PID.
# Fails the test if the server does not start.
e2e_xtigervnc() {
    local depth=$1 fmt=$2
    shift 2
    e2e_xserver "$E2E_TMP/xtigervnc.$depth.$fmt.log" Xtigervnc -nolisten tcp -rfbport -1 \
        -localhost -SecurityTypes None -geometry "${E2E_GEOMETRY:-1024x768}" \
        -depth "$depth" -pixelformat "$fmt" "$@" ||
        e2e_fail "Xtigervnc at depth $depth $fmt did not start"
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

# e2e_start NAME COMMAND [ARGS...]: runs a program in the background with
# stdout to $E2E_TMP/NAME.out and stderr to $E2E_TMP/NAME.err, stdin from
# /dev/null; sets E2E_PID to the program's own PID (so ipcs cpid matches). It
# is killed on exit if still running. Its exit status is kept in a file for
# e2e_wait_exit, which therefore works inside $(...) too.
e2e_start() {
    local name=$1 pidfile i
    shift
    pidfile=$E2E_TMP/$name.pid.$BASHPID.$RANDOM
    (
        "$@" >"$E2E_TMP/$name.out" 2>"$E2E_TMP/$name.err" </dev/null &
        pid=$!
        echo "$pid" >"$pidfile.tmp" && mv "$pidfile.tmp" "$pidfile"
        wait "$pid"
        echo $? >"$E2E_TMP/status.$pid.tmp" && mv "$E2E_TMP/status.$pid.tmp" "$E2E_TMP/status.$pid"
    ) 2>/dev/null &  # no "Killed" notice from this subshell at cleanup
    E2E_WRAPPERS+=("$!")
    for ((i = 0; i < 1000; i++)); do
        [ -s "$pidfile" ] && break
        sleep 0.01
    done
    E2E_PID=$(cat "$pidfile")
    E2E_PROCS+=("$E2E_PID")
}

# e2e_running PID: true while a program started with e2e_start has not ended.
e2e_running() {
    [ ! -e "$E2E_TMP/status.$1" ]
}

# e2e_wait_exit PID [TIMEOUT_S]: waits for a program started with e2e_start
# to end (10 s by default) and prints its exit status; after the timeout it
# kills it and prints 124. Returns 0 either way. Works inside $(...).
e2e_wait_exit() {
    local pid=$1 limit=${2:-10} i
    for ((i = 0; i < limit * 50; i++)); do
        [ -e "$E2E_TMP/status.$pid" ] && break
        sleep 0.02
    done
    if [ ! -e "$E2E_TMP/status.$pid" ]; then
        kill -KILL "$pid" 2>/dev/null
        echo 124
        return 0
    fi
    cat "$E2E_TMP/status.$pid"
}

# e2e_wait_window NAME [TIMEOUT_S]: waits (10 s by default) for a window
# whose name is exactly NAME (regex metacharacters in NAME are escaped) and
# prints its id. Returns 1 on timeout.
e2e_wait_window() {
    local name re id
    name=$1
    re=$(printf '%s' "$name" | sed 's/[][\.*^$+?(){}|/]/\\&/g')
    id=$(timeout "${2:-10}" xdotool search --sync --name "^$re\$" 2>/dev/null | head -n1)
    [ -n "$id" ] || return 1
    echo "$id"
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
    local target=(-id "$1")
    [ "$1" = root ] && target=(-root)
    xwd "${target[@]}" -silent >"$E2E_TMP/shot.xwd" &&
        "$E2E_CONVERT" "xwd:$E2E_TMP/shot.xwd" -alpha off "png:$2"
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
    case $path in *[\ :]*) echo "no path without spaces or colons for $1: $path" >&2; return 1 ;; esac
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
