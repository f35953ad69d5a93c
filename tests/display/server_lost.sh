#!/usr/bin/env bash
# The X server or the window lost under a program of the X layer
# (demo_windowed, demo_desktop): every such run ends with status 1 and one
# line on standard error, and leaves no shared memory segment.
#   server_lost.sh PROGRAM open       the server killed while the first
#                                     segment's shmat is held (strace), before
#                                     the segment is attached by the server:
#                                     no segment at all remains (in the test's
#                                     own IPC namespace)
#   server_lost.sh PROGRAM run        the server killed mid-run, five times
#   server_lost.sh PROGRAM destroyed  the window destroyed by another client
. "$SRC/tests/e2e/lib.sh"
. "$SRC/tests/demo/common.sh"
program=$1 case=$2
case $program in
demo_windowed) e2e_init "display_e2e_server_lost_$case" ;;
*) e2e_init "${program#demo_}_e2e_server_lost_$case" ;;
esac
dir=$(e2e_music_dir run) || e2e_fail "no run dir"
cd "$dir" || e2e_fail "no run dir"

# segments: every segment in this IPC namespace (ipcs -m lines).
segments() {
    ipcs -m | awk '$1 ~ /^0x/'
}

# expect_one_line WHAT FILE PATTERN: FILE holds exactly one line, matching
# the extended regular expression PATTERN.
expect_one_line() {
    [ "$(wc -l <"$2")" -eq 1 ] && grep -Eq "$3" "$2" ||
        e2e_fail "$1: standard error is not one line matching '$3': $(cat -A "$2")"
}

# expect_ending WHAT PATTERN: the program started last ended with status 1
# and one line matching PATTERN on stderr, and left no segment.
expect_ending() {
    local status
    status=$(e2e_wait_exit "$E2E_PID" 20)
    e2e_expect_eq "$1: exit status" 1 "$status"
    expect_one_line "$1" "$E2E_TMP/demo.err" "$2"
    e2e_no_shm_left "$E2E_PID" || e2e_fail "$1: shared memory left"
}

case $case in
open)
    [ "${E2E_IPC_NAMESPACE:-}" = entered ] || e2e_skip "needs an IPC namespace of its own (root)"
    e2e_need strace
    e2e_xvfb 24
    [ -z "$(segments)" ] || e2e_fail "segments before the run: $(segments)"
    # The first shmat returns only after a second, with its segment made.
    e2e_start demo strace -f -o "$E2E_TMP/strace.log" -e trace=shmat \
        -e inject=shmat:delay_exit=1000000:when=1 "$OUT/$program"
    for ((i = 0; i < 200; i++)); do
        [ -n "$(segments)" ] && break
        sleep 0.02
    done
    [ -n "$(segments)" ] || e2e_fail "no segment made: $(cat "$E2E_TMP/demo.err")"
    kill -KILL "$E2E_SERVER_PID"
    status=$(e2e_wait_exit "$E2E_PID" 20)
    e2e_expect_eq "exit status" 1 "$status"
    expect_one_line "server killed during the open" "$E2E_TMP/demo.err" "X connection to :[0-9]+ broken"
    # The server is gone too: nothing may hold a segment now.
    [ -z "$(segments)" ] || e2e_fail "segments left (key shmid owner perms bytes nattch): $(segments)"
    ;;
run)
    for round in 1 2 3 4 5; do
        e2e_xvfb 24
        e2e_start demo "$OUT/$program"
        e2e_wait_window Kelvra >/dev/null || e2e_fail "round $round: no window"
        sleep "0.$((RANDOM % 5 + 2))"
        kill -KILL "$E2E_SERVER_PID"
        expect_ending "round $round" "X connection to :[0-9]+ broken"
    done
    ;;
destroyed)
    e2e_xvfb 24
    e2e_start demo "$OUT/$program"
    win=$(e2e_wait_window Kelvra) || e2e_fail "no window"
    sleep 0.3
    "$OUT/desktop_probe" destroy "$win" || e2e_fail "cannot destroy the window"
    expect_ending "window destroyed" "^$program: X error Bad"
    ;;
*) e2e_fail "unknown case $case" ;;
esac
e2e_pass
