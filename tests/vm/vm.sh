# Host side of the fullscreen test VM. Source it from a bash script:
#
#   . "$SRC/tests/vm/vm.sh"
#   vm_cache "$OUT/vm" "$OUT/demo_fullscreen" ...   # root fs + kernel, once
#   vm_stage DIR                # empty overlay tree at DIR/overlay (add files)
#   vm_boot DIR                 # qemu in the background, talking through DIR
#   while vm_next msg 120; do case $msg in ...; esac; done
#   vm_stop
#
# The VM runs tests/vm/init.sh as its /init, which starts Xorg (vesa, 640x480
# among its modes; not in a VM without X) and sources /kelvra/cases.sh. Messages from the VM come
# over its second serial line; the first one (the console) goes to
# DIR/serial.log. The monitor is driven through a pipe pair (no socket
# client needed): vm_monitor, vm_screendump, vm_sendkey.
# Needs: qemu-system-x86_64, cpio; to build the cache, root, debootstrap, apt.

VM_TOOLS=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
VM_PID=
# The VM's graphics card and the kernel's options, as vm_boot passes them to
# qemu; set them after sourcing for another machine. -device VGA,edid=off:
# with EDID the vesa driver keeps only large modes; nomodeset keeps the
# kernel's DRM drivers off the card that the vesa driver drives.
VM_GPU=(-vga none -device VGA,edid=off)
VM_KERNEL_ARGS=nomodeset
VM_MON_PID=

# vm_cache CACHE PROGRAM...: makes sure CACHE holds the root file system and
# the kernel (tests/vm/build_root.sh), with the libraries of the programs.
vm_cache() {
    VM_CACHE=$1
    shift
    mkdir -p "$VM_CACHE"
    # One build at a time: the VM tests run in parallel.
    flock "$VM_CACHE/.lock" bash "$VM_TOOLS/build_root.sh" "$VM_CACHE" "$@"
}

# vm_stage DIR: starts an overlay tree at DIR/overlay with /init, the evdev
# module and an empty /kelvra for the programs and cases.sh.
vm_stage() {
    VM_DIR=$1
    rm -rf "$VM_DIR/overlay"
    # No top-level lib/ here: it would replace the root's /lib -> usr/lib.
    mkdir -p "$VM_DIR/overlay/kelvra" "$VM_DIR/overlay/usr/lib/modules"
    cp "$VM_TOOLS/init.sh" "$VM_DIR/overlay/init"
    chmod 755 "$VM_DIR/overlay/init"
    cp "$VM_CACHE/evdev.ko" "$VM_DIR/overlay/usr/lib/modules/evdev.ko"
}

# vm_boot DIR: packs the overlay, boots the VM in the background (software
# emulation: KVM hangs the stock kernel here) and opens the message and
# monitor pipes.
vm_boot() {
    VM_DIR=$1
    local d=$VM_DIR
    (cd "$d/overlay" && find . -print0 | cpio --null -o -H newc -R 0:0 --quiet) >"$d/overlay.cpio"
    # The kernel unpacks concatenated archives in order: the overlay's
    # files win.
    cat "$VM_CACHE/root.cpio" "$d/overlay.cpio" >"$d/initrd.cpio"
    rm -rf "$d/fifo" "$d/serial.log" "$d/mon.log"
    mkdir "$d/fifo"
    mkfifo "$d"/fifo/{ctl,mon}.{in,out}
    qemu-system-x86_64 -accel tcg,thread=multi -cpu max -m 2048 -smp 2 \
        "${VM_GPU[@]}" -display none -nic none -no-reboot \
        -kernel "$VM_CACHE/vmlinuz" -initrd "$d/initrd.cpio" \
        -append "console=ttyS0 $VM_KERNEL_ARGS rdinit=/init panic=-1 quiet" \
        -serial "file:$d/serial.log" -serial "pipe:$d/fifo/ctl" -monitor "pipe:$d/fifo/mon" \
        </dev/null >"$d/qemu.log" 2>&1 &
    VM_PID=$!
    # Read-write opens of the fifos never block, whoever comes first.
    exec {VM_CTL_IN}<>"$d/fifo/ctl.in" {VM_CTL_OUT}<>"$d/fifo/ctl.out" {VM_MON_IN}<>"$d/fifo/mon.in"
    cat "$d/fifo/mon.out" >"$d/mon.log" 2>/dev/null &
    VM_MON_PID=$!
}

# vm_stop: ends qemu (if it has not powered off by itself) and the monitor
# reader; closes the pipes. Safe to call more than once.
vm_stop() {
    local i
    if [ -n "$VM_PID" ]; then
        for ((i = 0; i < 50; i++)); do
            kill -0 "$VM_PID" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL "$VM_PID" 2>/dev/null
        wait "$VM_PID" 2>/dev/null
        VM_PID=
    fi
    if [ -n "$VM_MON_PID" ]; then
        kill "$VM_MON_PID" 2>/dev/null
        wait "$VM_MON_PID" 2>/dev/null
        VM_MON_PID=
    fi
    [ -n "${VM_CTL_IN:-}" ] && exec {VM_CTL_IN}>&- {VM_CTL_OUT}<&- {VM_MON_IN}>&-
    VM_CTL_IN=
    rm -f "$VM_DIR/initrd.cpio"
}

# vm_next VAR TIMEOUT_S: waits for the VM's next message and stores it in
# VAR (without the "@@ "). "put NAME" messages are handled here: the file
# is kept as DIR/NAME. Returns 1 on timeout or when qemu has ended.
vm_next() {
    local -n vm_msg=$1
    local limit=$((SECONDS + $2)) line file= partial=
    while ((SECONDS < limit)); do
        # A read that times out in the middle of a line keeps what it got:
        # the rest comes with the next one.
        if read -r -t 1 line <&"$VM_CTL_OUT"; then
            line=$partial$line
            partial=
            case $line in
            "@@= "*) [ -n "$file" ] && printf '%s\n' "${line#@@= }" >>"$file.b64" ;;
            "@@ put "*)
                file=$VM_DIR/${line#@@ put }
                : >"$file.b64"
                ;;
            "@@ end")
                [ -n "$file" ] && base64 -d "$file.b64" >"$file" && rm -f "$file.b64"
                file=
                ;;
            "@@ "*)
                vm_msg=${line#@@ }
                return 0
                ;;
            esac
        else
            partial+=$line
            kill -0 "$VM_PID" 2>/dev/null || return 1
        fi
    done
    return 1
}

# vm_reply WORDS...: answers the VM's last request.
vm_reply() {
    printf '%s\n' "$*" >&"$VM_CTL_IN"
}

# vm_monitor COMMAND: runs a monitor command and waits (30 s at most) until
# it has finished, that is until the monitor prompts again.
vm_monitor() {
    local before i
    before=$(grep -o '(qemu)' "$VM_DIR/mon.log" 2>/dev/null | wc -l)
    printf '%s\n' "$1" >&"$VM_MON_IN"
    for ((i = 0; i < 300; i++)); do
        (($(grep -o '(qemu)' "$VM_DIR/mon.log" | wc -l) > before)) && return 0
        sleep 0.1
    done
    echo "vm: monitor command timed out: $1" >&2
    return 1
}

# vm_screendump FILE.ppm: the VM's screen, exact pixels, as a PPM.
vm_screendump() {
    rm -f "$1"
    vm_monitor "screendump $1" && [ -s "$1" ]
}

# vm_sendkey KEY: presses and releases a key (qemu's names: esc, ...).
vm_sendkey() {
    vm_monitor "sendkey $1"
}

# vm_ppm_size FILE.ppm: prints WIDTHxHEIGHT from a binary PPM's header.
vm_ppm_size() {
    head -c 64 "$1" | tr -s ' \n' '  ' | awk '{ print $2 "x" $3 }'
}
