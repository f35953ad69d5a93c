# The fullscreen program's cases, run inside the VM by its /init (as root,
# DISPLAY=:0, in /kelvra with demo_fullscreen, test.xm, fullscreen_vidmode).
# Sourced: vm_say, vm_ask and vm_put come from the /init. The host takes the
# screendumps and presses the keys when asked, and checks the results that
# come back as "result CASE KEY VALUE" and as files.

export SDL_AUDIODRIVER=dummy

fs_mode() {
    /kelvra/fullscreen_vidmode 2>&1
}

# fs_child PID: prints the PID of the demo's process (a demo_fullscreen
# whose parent is a demo_fullscreen: forked by a successful open) once there
# is one, while PID (what was started, maybe through timeout and faketime)
# runs; 60 s at most.
fs_child() {
    local started=$1 i d parent
    for ((i = 0; i < 600; i++)); do
        for d in /proc/[0-9]*; do
            [ "$(cat "$d/comm" 2>/dev/null)" = demo_fullscreen ] || continue
            parent=$(awk '/^PPid:/ { print $2 }' "$d/status" 2>/dev/null)
            if [ -n "$parent" ] && [ "$(cat "/proc/$parent/comm" 2>/dev/null)" = demo_fullscreen ]; then
                echo "${d#/proc/}"
                return 0
            fi
        done
        kill -0 "$started" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

# fs_alive PID: true while PID runs (a zombie has ended).
fs_alive() {
    local state
    state=$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null) && [ -n "$state" ] && [ "$state" != Z ]
}

# fs_left: the demo_fullscreen processes still running, if any.
fs_left() {
    local d pids=()
    for d in /proc/[0-9]*; do
        [ "$(cat "$d/comm" 2>/dev/null)" = demo_fullscreen ] && fs_alive "${d#/proc/}" &&
            pids+=("${d#/proc/}")
    done
    echo "${pids[*]:-none}"
}

# fs_report CASE STATUS: what every case reports once the started process
# has ended: its status, its output, the mode, and whether the server's own
# screen came back as it was before the case.
fs_report() {
    vm_say "result $1 status $2"
    vm_put "$1.out" "/tmp/$1.out"
    vm_put "$1.err" "/tmp/$1.err"
    vm_say "result $1 mode-after $(fs_mode)"
    vm_say "result $1 screen-after $(vm_ask settle "$1-after" "$1-before")"
}

# fs_begin CASE: the mode and the screen before the case.
fs_begin() {
    vm_say "result $1 mode-before $(fs_mode)"
    vm_ask dump "$1-before" >/dev/null
}

# A full run, the clock twenty times as fast: the four lines, status 0.
fs_begin full
timeout 300 faketime -f '+0 x20' ./demo_fullscreen >/tmp/full.out 2>/tmp/full.err
fs_report full $?

# fs_pinned CASE [SIZE]: the clock frozen at 3.25 s past a whole second:
# every frame shows the cube at 0.25 radians (the reading is 0 s and
# 250000 us), centred on a black SIZE screen (the mode's while it runs when
# not given). Then Escape.
fs_pinned() {
    local case=$1 size=${2:-}
    fs_begin "$case"
    timeout 300 faketime -f '2030-01-01 00:00:03.25' ./demo_fullscreen >"/tmp/$case.out" \
        2>"/tmp/$case.err" &
    fs_started=$!
    if fs_child "$fs_started" >/dev/null; then
        vm_say "result $case mode-during $(fs_mode)"
        [ -n "$size" ] || size=$(fs_mode | cut -d+ -f1)
        vm_say "result $case picture $(vm_ask cube "$case-during" 0.25 "$size")"
        vm_ask key esc >/dev/null
    fi
    wait "$fs_started"
    fs_report "$case" $?
}

# In the 640x480 mode the picture fills the screen.
fs_pinned escape 640x480

# The demo's process killed while it runs: the started process ends with
# 255, and the user's mode is back all the same.
fs_begin killed
./demo_fullscreen >/tmp/killed.out 2>/tmp/killed.err &
fs_started=$!
if child=$(fs_child "$fs_started"); then
    sleep 1
    vm_say "result killed mode-during $(fs_mode)"
    kill -KILL "$child"
fi
wait "$fs_started"
fs_report killed $?

# fs_signalled CASE SIGNAL both|started: the run cut short 4 s in by SIGNAL,
# to both processes (as the terminal sends Ctrl-C or a hangup to its job) or
# to the started process alone (kill, a service manager). The clock is
# pinned, so the run would go on. The started process should pass it on,
# restore the mode, end with 255, and leave no demo process behind.
fs_signalled() {
    local case=$1 sig=$2 to=$3 child i status
    fs_begin "$case"
    # A session of its own, so that its process group is both processes, as a
    # shell's job is; SIGINT and SIGQUIT back at their default actions, which
    # bash takes from a background job. libfaketime preloaded directly: the
    # faketime wrapper would fork and be the started process itself.
    setsid env --default-signal=INT,QUIT LD_PRELOAD="$fs_faketime" \
        FAKETIME='2030-01-01 00:00:03.25' ./demo_fullscreen >"/tmp/$case.out" 2>"/tmp/$case.err" &
    fs_started=$!
    if child=$(fs_child "$fs_started"); then
        sleep 4
        vm_say "result $case mode-during $(fs_mode)"
        # Both in the group that the started process leads.
        vm_say "result $case groups $(awk -v s="$fs_started" '{ print ($5 == s ? "started" : $5) }' \
            "/proc/$fs_started/stat" "/proc/$child/stat" | tr '\n' ' ')"
        case $to in
        both) kill "-$sig" -- "-$fs_started" ;;
        started) kill "-$sig" "$fs_started" ;;
        esac
    fi
    for ((i = 0; i < 300; i++)); do
        fs_alive "$fs_started" || break
        sleep 0.1
    done
    if fs_alive "$fs_started"; then
        vm_say "result $case ended no"
        kill -KILL -- "-$fs_started"
    fi
    wait "$fs_started"
    status=$?
    vm_say "result $case left $(fs_left)"
    fs_report "$case" "$status"
}

fs_faketime=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1
[ -f "$fs_faketime" ] || vm_say "fail no $fs_faketime in the VM"
fs_signalled sigint INT both
fs_signalled sighup HUP both
fs_signalled sigterm TERM started

# Without root rights: refused before anything changes, on a server where
# everything else would work.
fs_begin unprivileged
setpriv --reuid=65534 --regid=65534 --clear-groups ./demo_fullscreen >/tmp/unprivileged.out \
    2>/tmp/unprivileged.err
fs_report unprivileged $?

# A server without a 640x480 mode (removed from its list): the picture is
# centred in the current mode, 1280x720, the rest of the screen black.
/kelvra/fullscreen_vidmode delete 640x480 || vm_say "result centred setup failed"
fs_pinned centred
