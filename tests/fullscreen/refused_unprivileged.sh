#!/usr/bin/env bash
# A user without root rights is refused before anything else, on a server
# that the same user can use.
. "$SRC/tests/fullscreen/common.sh"
e2e_init fullscreen_e2e_refused_unprivileged
e2e_xvfb 24
prefix=()
if [ "$(id -u)" -eq 0 ]; then
    prefix=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
"${prefix[@]}" xdpyinfo >/dev/null 2>&1 || e2e_fail "the unprivileged user cannot reach the X server"
fs_expect_refused unprivileged "${prefix[@]}"
e2e_pass
