#!/usr/bin/env bash
# Xorg with the dummy driver lists XFree86-DGA, and its VidMode has a
# 640x480 mode to switch to, but it offers no frame buffer: the program is
# refused, and the video mode afterwards is the one it had before.
. "$SRC/tests/fullscreen/common.sh"
e2e_init fullscreen_e2e_refused_dummy
[ "$(id -u)" -eq 0 ] || e2e_skip "Xorg and the fullscreen program need root"
command -v Xorg >/dev/null || e2e_fail "no Xorg (xserver-xorg-core)"

cat >"$E2E_TMP/dummy.conf" <<'CONF'
Section "ServerFlags"
    Option "AutoAddDevices" "false"
EndSection
Section "Device"
    Identifier "card"
    Driver "dummy"
    VideoRam 16384
EndSection
Section "Monitor"
    Identifier "monitor"
    HorizSync 5-100
    VertRefresh 5-200
EndSection
Section "Screen"
    Identifier "screen"
    Device "card"
    Monitor "monitor"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Modes "1024x768" "800x600" "640x480"
        Virtual 1024 768
    EndSubSection
EndSection
CONF
e2e_xserver "$E2E_TMP/xorg.out" Xorg -config "$E2E_TMP/dummy.conf" \
    -logfile "$E2E_TMP/xorg.log" -noreset -nolisten tcp || e2e_fail "Xorg (dummy) did not start"
xdpyinfo -queryExtensions >"$E2E_TMP/extensions" || e2e_fail "xdpyinfo failed"
grep -q 'XFree86-DGA' "$E2E_TMP/extensions" || e2e_fail "the dummy Xorg lists no XFree86-DGA"

before=$("$OUT/fullscreen_vidmode") || e2e_fail "no VidMode on the dummy Xorg"
e2e_expect_eq "mode before" "1024x768+0+0" "$before"
fs_expect_refused dummy
e2e_expect_eq "mode after the refusal" "$before" "$("$OUT/fullscreen_vidmode")"
e2e_pass
