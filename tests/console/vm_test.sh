#!/usr/bin/env bash
# demo_console for real: inside a qemu VM (software emulation) without X,
# with the kernel's DRM driver for the card given: bochs (qemu's standard VGA)
# or virtio (virtio-gpu). The card's preferred mode is 1920x1080; the console
# runs in another one (1024x768), so putting the mode back is exercised. The
# cases (vm_cases.sh) run in the VM as a console user; this script takes the
# screendumps, presses keys through the monitor, and checks:
#   nodevice, norights, held  no DRM device; no rights to the card; the card
#            held by another master: "Unable to open display", status 1
#   full     clock x20: the four lines, status 0
#   escape   clock frozen at a reading of 0.25 s: the screen is black with
#            cube_frame's picture for 0.25 rad twice its size at 320,60; at
#            least two framebuffers take turns on the plane; the console is
#            in graphics mode; a VT switch (Ctrl+Alt+F2) is refused; keys
#            typed, then Escape: "ptc_cleanup_callback()", status 0
#   killed   the demo's process stopped, keys typed, then killed (SIGKILL):
#            status 255, the keys dropped
#   sigint, sighup  SIGINT or SIGHUP to both processes, sigterm SIGTERM to
#            the started one: status 255, no demo process left
# and after each: tty1's text mode, keyboard mode, VT mode and terminal
# settings as before, no key left for the shell, and the console's
# screendump equal to the one before the start.
# Usage: vm_test.sh bochs|virtio. The root file system, kernel and modules
# are cached in $OUT/vm (built once, as root); then a user runs it too.
. "$SRC/tests/e2e/lib.sh"
. "$SRC/tests/demo/common.sh"
. "$SRC/tests/vm/vm.sh"
driver=$1
e2e_init "console_e2e_vm_$driver"
e2e_need qemu-system-x86_64 cpio
case $driver in
bochs) VM_GPU=(-vga none -device VGA,xres=1920,yres=1080,vgamem_mb=64) ;;
virtio) VM_GPU=(-vga none -device virtio-gpu-pci,xres=1920,yres=1080) ;;
*) e2e_fail "no such card: $driver" ;;
esac
# No nomodeset: the DRM drivers are the point. The console in 1024x768.
VM_KERNEL_ARGS="video=Virtual-1:1024x768"
start=$SECONDS

vm_cache "$OUT/vm" "$OUT/demo_console" "$OUT/console_state" 2>"$E2E_TMP/cache.err"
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
cp "$OUT/demo_console" "$OUT/console_state" "$OUT/test.xm" "$d/overlay/kelvra/"
cp "$SRC/tests/console/vm_cases.sh" "$d/overlay/kelvra/cases.sh"
echo "VM_XORG=no" >"$d/overlay/kelvra/vm.conf"
mkdir -p "$d/overlay/kelvra/drm" "$d/overlay/usr/lib/modules/drm"
cp "$VM_CACHE/drm/order" "$d/overlay/kelvra/drm/"
cp "$VM_CACHE"/drm/*.ko "$d/overlay/usr/lib/modules/drm/"
"$OUT/cube_frame" 0.25 "$d/cube-0.25.ppm" || e2e_fail "cube_frame failed"
# The kit's picture on a 1920x1080 output: x2 (1280x960), centred.
"$E2E_CONVERT" -size 1920x1080 xc:black \( "$d/cube-0.25.ppm" -sample 200% \) \
    -geometry +320+60 -composite -depth 8 "ppm:$d/cube-0.25-x2.ppm" ||
    e2e_fail "cannot make the expected picture"

keep_evidence() {
    mkdir -p "$E2E_ARTIFACTS"
    cp "$d"/serial.log "$d"/*.ppm "$d"/*.out "$d"/*.err "$E2E_ARTIFACTS/" 2>/dev/null
    echo "evidence kept in $E2E_ARTIFACTS" >&2
}
e2e_on_exit 'vm_stop'

# same_screen NAME REF: screendumps NAME until it equals REF (the console or
# the demo may still be drawing), 10 s at most. Prints "same" or "differs";
# the last dump that differs is kept with REF and their difference.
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

# settled_dump NAME: screendumps NAME until two dumps in a row agree (the
# console has drawn what it was given), 10 s at most.
settled_dump() {
    local i
    vm_screendump "$d/$1.ppm" || return 1
    for ((i = 0; i < 50; i++)); do
        sleep 0.2
        vm_screendump "$d/$1.next.ppm" || return 1
        cmp -s "$d/$1.ppm" "$d/$1.next.ppm" && {
            rm -f "$d/$1.next.ppm"
            return 0
        }
        mv "$d/$1.next.ppm" "$d/$1.ppm"
    done
    return 1
}

declare -A result
booting=$SECONDS
vm_boot "$d"
booted=
while vm_next msg 300; do
    read -r -a w <<<"$msg"
    case ${w[0]} in
    ready) booted=$SECONDS ;;
    settle-dump) settled_dump "${w[1]}" && vm_reply ok || vm_reply failed ;;
    settle) vm_reply "$(same_screen "${w[1]}" "$d/${w[2]}.ppm")" ;;
    cube) vm_reply "$(same_screen "${w[1]}" "$d/cube-${w[2]}-x2.ppm")" ;;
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

check "setup: the console's mode" 1024,768 "${result["setup.console-mode"]:-}"
for c in nodevice norights held full escape killed sigint sighup sigterm; do
    [[ ${result["$c.state-before"]:-} == kd=text\ *pending=0 ]] ||
        check "$c: tty1 before the run" "kd=text ... pending=0" "${result["$c.state-before"]:-}"
    check "$c: tty1 afterwards (modes, terminal, keys left)" "${result["$c.state-before"]}" \
        "${result["$c.state-after"]:-}"
    check "$c: the console's screen afterwards" same "${result["$c.screen-after"]:-}"
done

# Refused: the banner, the one line, status 1.
check "held: setup" "" "${result["held.setup"]:-}"
for c in nodevice norights held; do
    check "$c: status" 1 "${result[$c.status]:-}"
    check "$c: standard output" "$DEMO_BANNER" "$(cat "$d/$c.out")"
    check "$c: standard error" "Unable to open display" "$(cat "$d/$c.err")"
done

# Full run: exactly the four lines, nothing on standard error.
check "full: status of the started process" 0 "${result["full.status"]:-}"
check "full: lines on standard output" 4 "$(wc -l <"$d/full.out")"
check "full: banner" "$DEMO_BANNER" "$(sed -n 1p "$d/full.out")"
check "full: second line" "Set up, starting demo" "$(sed -n 2p "$d/full.out")"
check "full: third line" "Foo" "$(sed -n 3p "$d/full.out")"
[[ $(sed -n 4p "$d/full.out") =~ $DEMO_STATS_RE ]] ||
    check "full: statistics line" "N frames in S seconds (R fps)" "$(sed -n 4p "$d/full.out")"
check "full: standard error" "" "$(cat "$d/full.err")"

# Escape: the picture, the flips, graphics mode, the refused switch.
check "escape: screen while it runs (cube_frame 0.25 x2 at 320,60)" same \
    "${result["escape.picture"]:-}"
fbs=${result["escape.framebuffers"]:-0}
((fbs >= 2)) || check "escape: framebuffers taking turns on the plane" "2 or more" "$fbs"
[[ ${result["escape.state-during"]:-} == kd=graphics\ * ]] ||
    check "escape: tty1 while it runs" "kd=graphics ..." "${result["escape.state-during"]:-}"
check "escape: the active VT after Ctrl+Alt+F2" tty1 "${result["escape.vt-after-switch"]:-}"
check "escape: screen after Ctrl+Alt+F2" same "${result["escape.switched"]:-}"
check "escape: status of the started process" 0 "${result["escape.status"]:-}"
check "escape: standard error" "ptc_cleanup_callback()" "$(cat "$d/escape.err")"
check "escape: first line" "$DEMO_BANNER" "$(sed -n 1p "$d/escape.out")"
check "escape: banners" 1 "$(grep -c -F "$DEMO_BANNER" "$d/escape.out")"
check "escape: no Foo" 0 "$(grep -c -x Foo "$d/escape.out")"

# Killed: status 255; the banner (flushed before the fork) appears once, and
# the demo's process's line, written as it was printed, is kept.
check "killed: keys queued while the demo's process was stopped" 3 "${result["killed.queued"]:-}"
check "killed: status of the started process" 255 "${result["killed.status"]:-}"
check "killed: standard output" "$DEMO_BANNER"$'\n'"Set up, starting demo" "$(cat "$d/killed.out")"
check "killed: standard error" "" "$(cat "$d/killed.err")"

for c in sigint sighup sigterm; do
    check "$c: the started process ended" "" "${result[$c.ended]:-}"
    check "$c: status of the started process" 255 "${result[$c.status]:-}"
    check "$c: demo processes left" none "${result[$c.left]:-}"
    check "$c: standard output" "$DEMO_BANNER"$'\n'"Set up, starting demo" "$(cat "$d/$c.out")"
    check "$c: standard error" "" "$(cat "$d/$c.err")"
done

echo "console_e2e_vm_$driver: $((end - start)) s in all: cache $((cached - start)) s," \
    "staging $((booting - cached)) s, boot to /init ready $((${booted:-$end} - booting)) s," \
    "cases $((end - ${booted:-$end})) s"
e2e_pass
