#!/usr/bin/env bash
# Displays the windowed kit must refuse: "Unable to open display\n", status 1,
# nothing left behind.
#   refused.sh no_mit_shm       an Xvfb without the MIT-SHM extension
#   refused.sh depth8           an 8-bit PseudoColor Xvfb (no listed format)
#   refused.sh attach           the server cannot attach the client's segment:
#                               each runs in a fresh IPC namespace of its own,
#                               so the error comes asynchronously
#   refused.sh foreign_larger   the server's namespace holds segments with
#   refused.sh foreign_smaller  the ids the client's get, larger or smaller
#                               than an image: the server attaches those
#                               without an error
. "$SRC/tests/e2e/lib.sh"
. "$SRC/tests/display/common.sh"
case=$1
e2e_init "display_e2e_refused_$case"

# ns: makes a fresh IPC namespace (as root without a user namespace).
if [ "$(id -u)" -eq 0 ]; then
    ns=(unshare --ipc)
else
    ns=(unshare --user --map-root-user --ipc)
fi
xvfb=(Xvfb -nolisten tcp -noreset -screen 0 1024x768x24)
image_bytes=$((640 * 480 * 4))

# xvfb_in_namespace [FOREIGN_BYTES]: an Xvfb in a fresh IPC namespace of its
# own, holding four segments of FOREIGN_BYTES filled with 0x5a, ids 0 to 3
# (none without FOREIGN_BYTES).
xvfb_in_namespace() {
    local fill=true
    "${ns[@]}" true 2>/dev/null || e2e_skip "cannot make an IPC namespace"
    [ $# -gt 0 ] && fill="\"$OUT/foreign_shm\" 4 $1 0x5a"
    in_namespace=1
    e2e_xserver "$E2E_TMP/xvfb.log" "${ns[@]}" sh -c "$fill && exec \"\$@\"" sh "${xvfb[@]}" ||
        e2e_fail "Xvfb in an IPC namespace of its own did not start"
}

in_namespace=0
case $case in
no_mit_shm)
    e2e_xvfb 24 -extension MIT-SHM
    xdpyinfo | grep -q MIT-SHM && e2e_fail "the server still has MIT-SHM"
    ;;
depth8) e2e_xvfb 8 ;;
attach) xvfb_in_namespace ;;
foreign_larger) xvfb_in_namespace $((2 * image_bytes)) ;;
foreign_smaller) xvfb_in_namespace 4096 ;;
*) e2e_fail "unknown case $case" ;;
esac

if [ "$in_namespace" = 1 ]; then
    # The client in a fresh namespace too, where its segments get ids 0, 1,
    # ...; what it leaves there is listed before the namespace goes.
    display_expect_refused "${ns[@]}" sh -c \
        '"$@"; s=$?; ipcs -m | awk '\''$2 ~ /^[0-9]+$/'\'' >"$0"; exit $s' "$E2E_TMP/client-ipcs"
    [ -e "$E2E_TMP/client-ipcs" ] || e2e_fail "no list of the client's segments"
    e2e_expect_file_eq "segments left in the client's namespace" "" "$E2E_TMP/client-ipcs"
else
    display_expect_refused
fi
# No window was left behind on the server either.
xdotool search --name '^Kelvra$' >/dev/null 2>&1 && e2e_fail "a Kelvra window exists"
e2e_pass
