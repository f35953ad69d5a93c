# X-session helpers, shared by ./demo.sh and the end-to-end tests. Sourcing
# this file only defines functions: it sets no shell option, no trap and no
# variable beyond the XS_* state below.
#
#   xs_init DIR                  state and program output go into DIR
#   xs_server LOG CMD [ARGS...]  an X server on a free display (-displayfd)
#   xs_xvfb DEPTH [ARGS...]      a private Xvfb of ${XS_GEOMETRY:-1024x768}
#   xs_start NAME CMD [ARGS...]  a program in the background
#   xs_wait_window NAME [S]      the id of the window named exactly NAME
#   xs_screenshot ID|root PNG    the window's pixels, exact
#   xs_stop                      kills the programs, stops the servers
#
# Needs: xdotool, xwd, ImageMagick's convert.
#
# State (read it; the callers of xs_start and xs_server may add PIDs):
#   XS_DIR         where xs_start keeps NAME.out, NAME.err and exit statuses
#   XS_SERVERS     X server PIDs, stopped by xs_stop (TERM, then KILL)
#   XS_PROCS       program PIDs, killed by xs_stop
#   XS_WRAPPERS    the subshells of xs_start that record exit statuses
#   XS_SERVER_PID  the X server started last
#   XS_PID         the program started last
#   DISPLAY        exported by xs_server and xs_xvfb

# xs_init DIR: starts a session's state; DIR must exist.
xs_init() {
    XS_DIR=$1
    XS_SERVERS=()
    XS_PROCS=()
    XS_WRAPPERS=()
    XS_SERVER_PID=
    XS_PID=
    if [ -x /usr/bin/convert ]; then
        XS_CONVERT=/usr/bin/convert # the real ImageMagick, not a wrapper earlier on PATH
    else
        XS_CONVERT=convert
    fi
}

# xs_server LOG COMMAND [ARGS...]: starts an X server command with
# "-displayfd 3" appended, on a free display it picks itself; waits (20 s at
# most) until it is ready; exports DISPLAY=:N; sets XS_SERVER_PID. Its
# output goes to LOG. Returns 1 if it did not start (the log's tail printed).
xs_server() {
    local log=$1 fdfile i n
    shift
    fdfile=$(mktemp "$XS_DIR/displayfd.XXXXXX")
    "$@" -displayfd 3 3>"$fdfile" >"$log" 2>&1 </dev/null &
    XS_SERVER_PID=$!
    XS_SERVERS+=("$XS_SERVER_PID")
    for ((i = 0; i < 200; i++)); do
        n=$(head -n1 "$fdfile" 2>/dev/null)
        if [[ $n =~ ^[0-9]+$ ]]; then
            export DISPLAY=:$n
            return 0
        fi
        kill -0 "$XS_SERVER_PID" 2>/dev/null || break
        sleep 0.1
    done
    echo "X server did not start: $*" >&2
    tail -n 20 "$log" >&2
    return 1
}

# xs_xvfb DEPTH [EXTRA ARGS...]: a private Xvfb with one screen of
# ${XS_GEOMETRY:-1024x768} at DEPTH (8, 15, 16, 24, 30), no TCP; EXTRA ARGS go
# to Xvfb (e.g. -extension MIT-SHM). Returns 1 if it did not start.
xs_xvfb() {
    local depth=$1
    shift
    xs_server "$XS_DIR/xvfb.$depth.log" Xvfb -nolisten tcp -noreset \
        -screen 0 "${XS_GEOMETRY:-1024x768}x$depth" "$@"
}

# xs_start NAME COMMAND [ARGS...]: runs a program in the background with
# stdout to $XS_DIR/NAME.out and stderr to $XS_DIR/NAME.err, stdin from
# /dev/null; sets XS_PID to the program's own PID (so ipcs cpid matches).
# xs_stop kills it if it still runs. Its exit status is kept in a file for
# xs_wait_exit, which therefore works inside $(...) too.
xs_start() {
    local name=$1 pidfile i
    shift
    pidfile=$XS_DIR/$name.pid.$BASHPID.$RANDOM
    (
        "$@" >"$XS_DIR/$name.out" 2>"$XS_DIR/$name.err" </dev/null &
        pid=$!
        echo "$pid" >"$pidfile.tmp" && mv "$pidfile.tmp" "$pidfile"
        wait "$pid"
        echo $? >"$XS_DIR/status.$pid.tmp" && mv "$XS_DIR/status.$pid.tmp" "$XS_DIR/status.$pid"
    ) 2>/dev/null & # no "Killed" notice from this subshell when stopped
    XS_WRAPPERS+=("$!")
    for ((i = 0; i < 1000; i++)); do
        [ -s "$pidfile" ] && break
        sleep 0.01
    done
    XS_PID=$(cat "$pidfile")
    XS_PROCS+=("$XS_PID")
}

# xs_running PID: true while a program started with xs_start has not ended.
xs_running() {
    [ ! -e "$XS_DIR/status.$1" ]
}

# xs_wait_exit PID [TIMEOUT_S]: waits for a program started with xs_start to
# end (10 s by default) and prints its exit status; after the timeout it
# kills it and prints 124. Returns 0 either way.
xs_wait_exit() {
    local pid=$1 limit=${2:-10} i
    for ((i = 0; i < limit * 50; i++)); do
        [ -e "$XS_DIR/status.$pid" ] && break
        sleep 0.02
    done
    if [ ! -e "$XS_DIR/status.$pid" ]; then
        kill -KILL "$pid" 2>/dev/null
        echo 124
        return 0
    fi
    cat "$XS_DIR/status.$pid"
}

# xs_wait_window NAME [TIMEOUT_S]: waits (10 s by default) for a window whose
# name is exactly NAME (regex metacharacters in NAME are escaped) and prints
# its id. Returns 1 on timeout.
xs_wait_window() {
    local name re id
    name=$1
    re=$(printf '%s' "$name" | sed 's/[][\.*^$+?(){}|/]/\\&/g')
    id=$(timeout "${2:-10}" xdotool search --sync --name "^$re\$" 2>/dev/null | head -n1)
    [ -n "$id" ] || return 1
    echo "$id"
}

# xs_screenshot ID|root OUT.png: the window's (or the root's) contents,
# pixel-exact, into a PNG. Returns non-zero on failure.
xs_screenshot() {
    local target=(-id "$1")
    [ "$1" = root ] && target=(-root)
    xwd "${target[@]}" -silent >"$XS_DIR/shot.xwd" &&
        "$XS_CONVERT" "xwd:$XS_DIR/shot.xwd" -alpha off "png:$2"
}

# xs_stop: kills the programs, then stops the X servers (TERM, then KILL
# after 3 s). Safe to call more than once.
xs_stop() {
    local p i
    for p in "${XS_PROCS[@]}"; do kill -KILL "$p" 2>/dev/null; done
    for p in "${XS_WRAPPERS[@]}"; do wait "$p" 2>/dev/null; done
    XS_PROCS=()
    XS_WRAPPERS=()
    for p in "${XS_SERVERS[@]}"; do kill -TERM "$p" 2>/dev/null; done
    for p in "${XS_SERVERS[@]}"; do
        for ((i = 0; i < 30; i++)); do
            kill -0 "$p" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL "$p" 2>/dev/null
        wait "$p" 2>/dev/null
    done
    XS_SERVERS=()
}
