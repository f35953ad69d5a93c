#!/bin/bash
# /init of the test VMs: mounts what Xorg needs, starts Xorg with the vesa
# driver on :0 (unless /kelvra/vm.conf sets VM_XORG=no: the console's VM has
# no X), runs /kelvra/cases.sh as root (with DISPLAY=:0), and powers off. It talks to the host over the second serial line (ttyS1): a
# line "@@ WORDS" asks the host for something (a screendump, a key) or hands
# it a result; the host answers each request with one line.
export PATH=/usr/sbin:/usr/bin:/sbin:/bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
mkdir -p /dev/pts /dev/shm
mount -t devpts devpts /dev/pts
mount -t tmpfs tmpfs /dev/shm
mount -t tmpfs tmpfs /tmp
mount -t tmpfs tmpfs /run

stty -F /dev/ttyS1 raw -echo
exec 5<>/dev/ttyS1

# vm_say WORDS...: a message to the host, no answer expected.
vm_say() {
    printf '@@ %s\n' "$*" >&5
}

# vm_ask WORDS...: a request to the host; prints its one-line answer.
vm_ask() {
    local answer
    vm_say "$@"
    read -r answer <&5
    printf '%s\n' "$answer"
}

# vm_put NAME FILE: hands FILE to the host, which keeps it as NAME.
vm_put() {
    vm_say "put $1"
    base64 -w 76 "$2" | sed 's/^/@@= /' >&5
    vm_say "end"
}

# vm_fail MESSAGE: tells the host and powers off.
vm_fail() {
    vm_say "fail $*"
    echo o >/proc/sysrq-trigger
    sleep 60
}

insmod /usr/lib/modules/evdev.ko || vm_fail "insmod evdev.ko"

# The keyboard's event device: there is no udev to find it.
keyboard=
for i in {1..50}; do
    for d in /sys/class/input/event*; do
        [ "$(cat "$d/device/name" 2>/dev/null)" = "AT Translated Set 2 keyboard" ] &&
            keyboard=/dev/input/${d##*/}
    done
    [ -n "$keyboard" ] && [ -e "$keyboard" ] && break
    sleep 0.1
done
[ -n "$keyboard" ] || vm_fail "no keyboard event device"

# vm_xorg_start: starts Xorg (vesa, depth 24) on :0 and waits until it
# answers. VM_XORG_PID is set.
vm_xorg_start() {
    local i
    mkdir -p /etc/X11
    cat >/etc/X11/kelvra.conf <<CONF
Section "ServerFlags"
    Option "AutoAddDevices" "false"
EndSection
Section "Device"
    Identifier "card"
    Driver "vesa"
EndSection
Section "Screen"
    Identifier "screen"
    Device "card"
    DefaultDepth 24
EndSection
Section "InputDevice"
    Identifier "keyboard"
    Driver "evdev"
    Option "Device" "$keyboard"
    Option "CoreKeyboard"
EndSection
Section "ServerLayout"
    Identifier "layout"
    Screen "screen"
    InputDevice "keyboard" "CoreKeyboard"
EndSection
CONF
    # -retro: the server's own screen is a woven pattern, not black, so that
    # a screendump shows whether it is back after a run.
    Xorg :0 vt1 -config /etc/X11/kelvra.conf -nolisten tcp -noreset -retro >/tmp/xorg.out 2>&1 &
    VM_XORG_PID=$!
    for ((i = 0; i < 600; i++)); do
        /kelvra/fullscreen_vidmode >/dev/null 2>&1 && return 0
        kill -0 "$VM_XORG_PID" 2>/dev/null || break
        sleep 0.1
    done
    vm_put xorg.log /var/log/Xorg.0.log
    vm_fail "Xorg did not start"
}

# vm_xorg_stop: stops the Xorg that vm_xorg_start started.
vm_xorg_stop() {
    kill "$VM_XORG_PID" 2>/dev/null
    wait "$VM_XORG_PID" 2>/dev/null
}

VM_XORG=yes
[ -f /kelvra/vm.conf ] && . /kelvra/vm.conf
if [ "$VM_XORG" = yes ]; then
    export DISPLAY=:0
    vm_xorg_start
fi
vm_say ready

cd /kelvra
. /kelvra/cases.sh
[ "$VM_XORG" = yes ] && vm_put xorg.log /var/log/Xorg.0.log
vm_say done
echo o >/proc/sysrq-trigger
sleep 60
