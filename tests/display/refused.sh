#!/usr/bin/env bash
# Displays the windowed kit must refuse: "Unable to open display\n", status 1,
# nothing left behind.
#   refused.sh no_mit_shm     an Xvfb without the MIT-SHM extension
#   refused.sh depth8         an 8-bit PseudoColor Xvfb (no listed format)
#   refused.sh attach         the server cannot attach the client's segment:
#                             the client runs in an IPC namespace of its own,
#                             so the error comes asynchronously
. "$SRC/tests/e2e/lib.sh"
. "$SRC/tests/display/common.sh"
case=$1
e2e_init "display_refused_$case"
prefix=()
case $case in
no_mit_shm)
    e2e_xvfb 24 -extension MIT-SHM
    xdpyinfo | grep -q MIT-SHM && e2e_fail "the server still has MIT-SHM"
    ;;
depth8) e2e_xvfb 8 ;;
attach)
    e2e_xvfb 24
    if [ "$(id -u)" -eq 0 ]; then
        prefix=(unshare --ipc)
    else
        prefix=(unshare --user --map-root-user --ipc)
    fi
    "${prefix[@]}" true 2>/dev/null || e2e_skip "cannot make an IPC namespace"
    ;;
*) e2e_fail "unknown case $case" ;;
esac

display_expect_refused "${prefix[@]}"
# No window was left behind on the server either.
xdotool search --name '^Kelvra$' >/dev/null 2>&1 && e2e_fail "a Kelvra window exists"
e2e_pass
