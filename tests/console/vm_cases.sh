# The console program's cases, run inside the VM by its /init (as root, in
# /kelvra with demo_console, test.xm, console_state and the DRM modules in
# drm/). Sourced: vm_say, vm_ask and vm_put come from the /init. Each run is
# started as a console user starts it: a session of its own with tty1 as its
# controlling terminal and standard input, as user 1000 in the groups video
# (44) and input (104), which own the card and the event nodes as Debian's
# udev rules would make them. The host takes the screendumps and presses the
# keys when asked, and checks the results ("result CASE KEY VALUE", files).

export SDL_AUDIODRIVER=dummy
cs_faketime=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1
[ -f "$cs_faketime" ] || vm_say "fail no $cs_faketime in the VM"
mount -t debugfs debugfs /sys/kernel/debug || vm_say "fail no debugfs"
chown 1000:5 /dev/tty1
chmod 620 /dev/tty1

# cs_state: tty1's state (console_state).
cs_state() {
    /kelvra/console_state /dev/tty1 2>&1
}

# cs_text: what the user sees on tty1 before each case: text and a cursor.
cs_text() {
    printf '\033[H\033[2Jkelvra console test %s\n$ ' "$1" >/dev/tty1
}

# cs_begin CASE: the console's text, state and screen before the case.
cs_begin() {
    cs_text "$1"
    vm_say "result $1 state-before $(cs_state)"
    vm_ask settle-dump "$1-before" >/dev/null
}

# cs_report CASE STATUS: what every case reports once the started process
# has ended: its status, its output, tty1's state, and whether the console's
# screen came back as it was before the case.
cs_report() {
    vm_say "result $1 status $2"
    vm_put "$1.out" "/tmp/$1.out"
    vm_put "$1.err" "/tmp/$1.err"
    vm_say "result $1 state-after $(cs_state)"
    vm_say "result $1 screen-after $(vm_ask settle "$1-after" "$1-before")"
}

# cs_start CASE GROUPS [VAR=VALUE...]: starts demo_console in the background
# as a console user does: from a shell that leads a session of its own with
# tty1 as its controlling terminal and standard input (the login shell), as
# user 1000 in GROUPS (comma-separated gids, "" for none), with the
# environment given. The shell survives the signals sent to its job, writes
# the program's status into /tmp/CASE.status and stays until cs_finish, as a
# login shell stays (its end would hang up tty1). cs_session is the shell's
# pid, cs_started the started process's (empty if it never ran).
cs_start() {
    local case=$1 groups=$2
    shift 2
    local ids=(--clear-groups)
    [ -n "$groups" ] && ids=(--groups="$groups")
    rm -f "/tmp/$case.status" "/tmp/$case.done"
    # The environment given only after setpriv: libfaketime's semaphore
    # belongs to the first process that loads it.
    setsid -c env --default-signal=INT,QUIT setpriv --reuid=1000 --regid=1000 "${ids[@]}" \
        env "$@" bash -c 'trap : INT QUIT HUP TERM
            ./demo_console >"/tmp/$1.out" 2>"/tmp/$1.err"
            echo $? >"/tmp/$1.status"
            until [ -e "/tmp/$1.done" ]; do sleep 0.1; done' login "$case" </dev/tty1 &
    cs_session=$!
    cs_started=$(cs_child "$cs_session" "$case")
}

# cs_status CASE [S]: the started process's status once it has ended (S
# seconds at most, 300 by default); "running" if it has not.
cs_status() {
    local i
    for ((i = 0; i < ${2:-300} * 10; i++)); do
        [ -s "/tmp/$1.status" ] && {
            cat "/tmp/$1.status"
            return
        }
        sleep 0.1
    done
    echo running
}

# cs_finish CASE: the login shell's end, after the case's report.
cs_finish() {
    touch "/tmp/$1.done"
    wait "$cs_session"
}

# cs_child PID [CASE]: prints the pid of the demo_console whose parent is PID
# once there is one, while PID runs and CASE has no status; 60 s at most.
cs_child() {
    local i d
    for ((i = 0; i < 600; i++)); do
        [ -n "${2:-}" ] && [ -s "/tmp/$2.status" ] && return 1
        for d in /proc/[0-9]*; do
            [ "$(cat "$d/comm" 2>/dev/null)" = demo_console ] || continue
            [ "$(awk '/^PPid:/ { print $2 }' "$d/status" 2>/dev/null)" = "$1" ] && {
                echo "${d#/proc/}"
                return 0
            }
        done
        kill -0 "$1" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

# cs_alive PID: true while PID runs (a zombie has ended).
cs_alive() {
    local state
    state=$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null) && [ -n "$state" ] && [ "$state" != Z ]
}

# cs_left: the demo_console processes still running, if any.
cs_left() {
    local d pids=()
    for d in /proc/[0-9]*; do
        [ "$(cat "$d/comm" 2>/dev/null)" = demo_console ] && cs_alive "${d#/proc/}" &&
            pids+=("${d#/proc/}")
    done
    echo "${pids[*]:-none}"
}

# cs_framebuffers N: the distinct framebuffers that the primary plane showed
# in N reads of the kernel's DRM state.
cs_framebuffers() {
    local i
    for ((i = 0; i < $1; i++)); do
        awk '/^plane\[/ { primary = ($0 ~ /primary|plane-0/) } primary && $1 ~ /^fb=/ {
            sub(/^fb=/, "", $1); print $1; exit }' /sys/kernel/debug/dri/0/state
        sleep 0.05
    done | sort -u | grep -v '^0$' | wc -l
}

# cs_refused CASE GROUPS: a run that must be refused before anything changes.
cs_refused() {
    cs_begin "$1"
    cs_start "$1" "$2"
    cs_report "$1" "$(cs_status "$1")"
    cs_finish "$1"
}

# No DRM device at all (the drivers not loaded yet).
cs_refused nodevice 44,104

for m in $(cat /kelvra/drm/order); do
    insmod "/usr/lib/modules/drm/$m" || vm_say "fail insmod $m"
done
for ((i = 0; i < 100; i++)); do
    [ -e /dev/dri/card0 ] && break
    sleep 0.1
done
[ -e /dev/dri/card0 ] || vm_say "fail no /dev/dri/card0"
chgrp 44 /dev/dri/card*
chmod 660 /dev/dri/card*
chgrp 104 /dev/input/event*
chmod 660 /dev/input/event*
# A steady cursor: a blinking one makes two screendumps of the same console
# differ.
echo 0 >/sys/class/graphics/fbcon/cursor_blink
vm_say "result setup console-mode $(cat /sys/class/graphics/fb0/virtual_size 2>/dev/null)"

# Without the video group: the card is refused.
cs_refused norights 104

# The card held by another master, as a desktop's server holds it.
/kelvra/console_state hold /dev/dri/card0 >/tmp/hold.out 2>&1 &
cs_holder=$!
for ((i = 0; i < 50; i++)); do
    [ -s /tmp/hold.out ] && break
    sleep 0.1
done
[ "$(cat /tmp/hold.out)" = held ] || vm_say "result held setup $(cat /tmp/hold.out)"
cs_refused held 44,104
kill "$cs_holder"
wait "$cs_holder" 2>/dev/null

# A full run, the clock twenty times as fast: the four lines, status 0.
cs_begin full
cs_start full 44,104 LD_PRELOAD="$cs_faketime" FAKETIME='+0 x20'
cs_report full "$(cs_status full)"
cs_finish full

# The clock frozen at 3.25 s past a whole second: every frame shows the cube
# at 0.25 radians (cube_frame 0.25), twice its size in the middle of the
# 1920x1080 output. Keys typed while it runs, then Escape.
cs_begin escape
cs_start escape 44,104 LD_PRELOAD="$cs_faketime" FAKETIME='2030-01-01 00:00:03.25'
if [ -n "$cs_started" ] && cs_child "$cs_started" >/dev/null; then
    vm_say "result escape picture $(vm_ask cube escape-during 0.25)"
    vm_say "result escape framebuffers $(cs_framebuffers 40)"
    vm_say "result escape state-during $(cs_state)"
    # Refused while it runs: the same VT, the same picture.
    vm_ask key ctrl-alt-f2 >/dev/null
    sleep 0.5
    vm_say "result escape vt-after-switch $(cat /sys/class/tty/tty0/active)"
    vm_say "result escape switched $(vm_ask cube escape-switched 0.25)"
    for k in l s ret x y z ret; do
        vm_ask key "$k" >/dev/null
    done
    sleep 0.5
    vm_ask key esc >/dev/null
fi
cs_report escape "$(cs_status escape)"
cs_finish escape

# The demo's process killed while it runs: the started process ends with
# 255 and puts the console back. Keys typed while it is stopped stay queued
# (no one reads them): they must not reach the shell either.
cs_begin killed
cs_start killed 44,104 LD_PRELOAD="$cs_faketime" FAKETIME='2030-01-01 00:00:03.25'
if [ -n "$cs_started" ] && child=$(cs_child "$cs_started"); then
    sleep 1
    kill -STOP "$child"
    for k in l s ret; do
        vm_ask key "$k" >/dev/null
    done
    # The monitor's keys reach the tty a moment after it has taken them.
    for ((i = 0; i < 30; i++)); do
        queued=$(cs_state | sed -n 's/.*pending=//p')
        [ "$queued" = 3 ] && break
        sleep 0.1
    done
    vm_say "result killed queued $queued"
    kill -KILL "$child"
fi
cs_report killed "$(cs_status killed)"
cs_finish killed

# cs_signalled CASE SIGNAL both|started: the run cut short 2 s in by SIGNAL,
# to the whole job (as the terminal sends Ctrl-C or a hangup to it: the
# shell, the started process and the demo's) or to the started process
# alone (kill, a service manager). The started process should pass it on,
# restore, end with 255 and leave no demo process.
cs_signalled() {
    local case=$1 sig=$2 to=$3 status
    cs_begin "$case"
    cs_start "$case" 44,104 LD_PRELOAD="$cs_faketime" FAKETIME='2030-01-01 00:00:03.25'
    if [ -n "$cs_started" ] && cs_child "$cs_started" >/dev/null; then
        sleep 2
        case $to in
        both) kill "-$sig" -- "-$cs_session" ;;
        started) kill "-$sig" "$cs_started" ;;
        esac
    fi
    status=$(cs_status "$case" 30)
    if [ "$status" = running ]; then
        vm_say "result $case ended no"
        kill -KILL -- "-$cs_session"
    fi
    vm_say "result $case left $(cs_left)"
    cs_report "$case" "$status"
    cs_finish "$case"
}
cs_signalled sigint INT both
cs_signalled sighup HUP both
cs_signalled sigterm TERM started
