#!/usr/bin/env bash
# demo_fullscreen for real: inside a qemu VM (software emulation) running
# Xorg with the vesa driver, which offers DGA with a frame buffer and a
# 640x480 mode. The cases (vm_cases.sh) run in the VM; this script takes the
# screendumps, presses Escape through the monitor, and checks what comes back:
#   full     clock x20: the four lines, status 0
#   escape   clock frozen at a reading of 0.25 s: the screen shows exactly
#            cube_frame's picture for 0.25 rad on a 640x480 mode; Escape gives
#            "ptc_cleanup_callback()", status 0
#   killed   the demo's process killed: status 255
#   sigint, sighup  clock pinned, 4 s in: SIGINT or SIGHUP to both processes
#   sigterm  the same with SIGTERM to the started process alone; after each:
#            status 255, no demo process left
#   unprivileged  without root rights: refused, status 1
#   centred  a server without 640x480: the same picture, centred in the
#            current mode (1280x720)
# and after each: the mode before is back, and the server's own screen too.
# The root file system and kernel are cached in $OUT/vm (built once, as
# root); with the cache in place a user runs the test too (qemu emulates, so
# it needs no root).
. "$SRC/tests/e2e/lib.sh"
. "$SRC/tests/demo/common.sh"
. "$SRC/tests/vm/vm.sh"
e2e_init fullscreen_e2e_vm
e2e_need qemu-system-x86_64 cpio
start=$SECONDS

vm_cache "$OUT/vm" "$OUT/demo_fullscreen" "$OUT/fullscreen_vidmode" 2>"$E2E_TMP/cache.err"
case $? in
0) ;;
3) e2e_skip "$(tail -n1 "$E2E_TMP/cache.err" | sed 's/^build_root.sh: //'): run once as root" ;;
*)
    cat "$E2E_TMP/cache.err" >&2
    e2e_fail "cannot build the VM's root file system or kernel"
    ;;
esac
cached=$SECONDS

d=$E2E_TMP/vm
vm_stage "$d"
cp "$OUT/demo_fullscreen" "$OUT/fullscreen_vidmode" "$OUT/test.xm" "$d/overlay/kelvra/"
cp "$SRC/tests/fullscreen/vm_cases.sh" "$d/overlay/kelvra/cases.sh"
"$OUT/cube_frame" 0.25 "$d/cube-0.25.ppm" || e2e_fail "cube_frame failed"
# The kit's picture fills a 640x480 mode: exactly cube_frame's file.
cp "$d/cube-0.25.ppm" "$d/cube-0.25-640x480.ppm"

keep_evidence() {
    mkdir -p "$E2E_ARTIFACTS"
    cp "$d"/serial.log "$d"/xorg.log "$d"/*.ppm "$d"/*.out "$d"/*.err "$E2E_ARTIFACTS/" 2>/dev/null
    echo "evidence kept in $E2E_ARTIFACTS" >&2
}
e2e_on_exit 'vm_stop'

# same_screen NAME REF: screendumps NAME until it equals REF (the server or
# the demo may still be drawing), 10 s at most. Prints "same" or "differs";
# the last dump that differs is kept with REF and their difference
# (e2e_compare).
same_screen() {
    local i
    for ((i = 0; i < 50; i++)); do
        vm_screendump "$d/$1.ppm" && cmp -s "$d/$1.ppm" "$2" && {
            echo same
            return
        }
        sleep 0.2
    done
    e2e_compare "$2" "$d/$1.ppm" "$1" >&2
    echo differs
}

# expected_cube ANGLE WxH: cube_frame's picture for ANGLE centred on a black
# screen of WxH (margins truncated, as the kit centres); prints its file.
expected_cube() {
    local f=$d/cube-$1-$2.ppm w=${2%x*} h=${2#*x}
    if [ ! -s "$f" ]; then
        "$E2E_CONVERT" -size "$2" xc:black "$d/cube-$1.ppm" \
            -geometry "+$(((w - 640) / 2))+$(((h - 480) / 2))" -composite -depth 8 "ppm:$f"
    fi
    echo "$f"
}

declare -A result
vm_boot "$d"
booted=
while vm_next msg 300; do
    read -r -a w <<<"$msg"
    case ${w[0]} in
    ready) booted=$SECONDS ;;
    dump) vm_screendump "$d/${w[1]}.ppm" && vm_reply ok || vm_reply failed ;;
    settle) vm_reply "$(same_screen "${w[1]}" "$d/${w[2]}.ppm")" ;;
    cube) vm_reply "$(same_screen "${w[1]}" "$(expected_cube "${w[2]}" "${w[3]:-640x480}")")" ;;
    key) vm_sendkey "${w[1]}" && vm_reply ok || vm_reply failed ;;
    result) result[${w[1]}.${w[2]}]=${w[*]:3} ;;
    fail)
        keep_evidence
        e2e_fail "in the VM: ${w[*]:1}"
        ;;
    done) break ;;
    esac
done
[ "${msg:-}" = done ] || {
    keep_evidence
    e2e_fail "the VM stopped before the end (last: ${msg:-nothing})"
}
vm_stop
end=$SECONDS

check() { # check WHAT EXPECTED ACTUAL
    [ "$2" = "$3" ] && return 0
    keep_evidence
    e2e_fail "$1: expected $(printf '%q' "$2"), got $(printf '%q' "$3")"
}
size_of() { echo "${1%%+*}"; } # 640x480+0+0 -> 640x480

for c in full escape killed sigint sighup sigterm unprivileged centred; do
    check "$c: the video mode afterwards" "${result["$c.mode-before"]:-?}" "${result["$c.mode-after"]:-}"
    check "$c: the server's own screen afterwards" same "${result["$c.screen-after"]:-}"
done

# Full run: exactly the four lines, nothing on standard error.
check "full: status of the started process" 0 "${result[full.status]:-}"
check "full: lines on standard output" 4 "$(wc -l <"$d/full.out")"
check "full: banner" "$DEMO_BANNER" "$(sed -n 1p "$d/full.out")"
check "full: second line" "Set up, starting demo" "$(sed -n 2p "$d/full.out")"
check "full: third line" "Foo" "$(sed -n 3p "$d/full.out")"
[[ $(sed -n 4p "$d/full.out") =~ $DEMO_STATS_RE ]] ||
    check "full: statistics line" "N frames in S seconds (R fps)" "$(sed -n 4p "$d/full.out")"
check "full: standard error" "" "$(cat "$d/full.err")"

# Escape: the picture was the cube at the pinned reading, in 640x480.
check "escape: mode while it runs" 640x480 "$(size_of "${result["escape.mode-during"]:-}")"
check "escape: screen while it runs (cube_frame 0.25)" same "${result[escape.picture]:-}"
check "escape: status of the started process" 0 "${result[escape.status]:-}"
check "escape: standard error" "ptc_cleanup_callback()" "$(cat "$d/escape.err")"
check "escape: first line" "$DEMO_BANNER" "$(sed -n 1p "$d/escape.out")"
check "escape: banners" 1 "$(grep -c -F "$DEMO_BANNER" "$d/escape.out")"
check "escape: no Foo" 0 "$(grep -c -x Foo "$d/escape.out")"

# Unprivileged: the banner, the refusal, status 1.
check "unprivileged: status" 1 "${result[unprivileged.status]:-}"
check "unprivileged: standard output" "$DEMO_BANNER" "$(cat "$d/unprivileged.out")"
check "unprivileged: standard error" "Unable to open display" "$(cat "$d/unprivileged.err")"

# Centred: no 640x480 mode, so the picture sits in the middle of the
# current mode, which stays.
check "centred: setup" "" "${result[centred.setup]:-}"
check "centred: mode while it runs" "$(size_of "${result["centred.mode-before"]}")" \
    "$(size_of "${result["centred.mode-during"]:-}")"
check "centred: screen while it runs (cube_frame 0.25, centred)" same "${result[centred.picture]:-}"
check "centred: status of the started process" 0 "${result[centred.status]:-}"
check "centred: standard error" "ptc_cleanup_callback()" "$(cat "$d/centred.err")"

# Killed: status 255; the banner (flushed before the fork) appears once, and
# the demo's process's line, written as it was printed, is kept.
check "killed: mode while it runs" 640x480 "$(size_of "${result["killed.mode-during"]:-}")"
check "killed: status of the started process" 255 "${result[killed.status]:-}"
check "killed: standard output" "$DEMO_BANNER"$'\n'"Set up, starting demo" "$(cat "$d/killed.out")"
check "killed: standard error" "" "$(cat "$d/killed.err")"

# Signals: passed on to the demo's process, which ends by them; the started
# process restores (checked above for every case) and ends with 255.
for c in sigint sighup sigterm; do
    check "$c: mode while it runs" 640x480 "$(size_of "${result["$c.mode-during"]:-}")"
    check "$c: process groups of the two" "started started" "${result[$c.groups]:-}"
    check "$c: the started process ended" "" "${result[$c.ended]:-}"
    check "$c: status of the started process" 255 "${result[$c.status]:-}"
    check "$c: demo processes left" none "${result[$c.left]:-}"
    check "$c: standard output" "$DEMO_BANNER"$'\n'"Set up, starting demo" "$(cat "$d/$c.out")"
    check "$c: standard error" "" "$(cat "$d/$c.err")"
done

echo "fullscreen_e2e_vm: $((end - start)) s in all: cache $((cached - start)) s," \
    "boot to Xorg ready $((${booted:-$end} - cached)) s, cases $((end - ${booted:-$end})) s"
e2e_pass
