#!/usr/bin/env bash
# On Xvfb, which has neither XFree86-DGA nor XFree86-VidModeExtension, the
# fullscreen program refuses the display, even as root.
. "$SRC/tests/fullscreen/common.sh"
e2e_init fullscreen_e2e_refused_xvfb
[ "$(id -u)" -eq 0 ] || e2e_skip "needs root: otherwise the refusal is for the user, not the server"
e2e_xvfb 24
xdpyinfo -queryExtensions >"$E2E_TMP/extensions" || e2e_fail "xdpyinfo failed"
grep -q 'XFree86-DGA' "$E2E_TMP/extensions" && e2e_fail "this Xvfb has XFree86-DGA"
fs_expect_refused xvfb
xdpyinfo >/dev/null || e2e_fail "the X server is gone"
e2e_pass
