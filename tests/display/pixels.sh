#!/usr/bin/env bash
# The window shows the test pattern pixel for pixel, then Escape ends it.
#   pixels.sh xvfb DEPTH                      (24, 16, 15)
#   pixels.sh xtigervnc DEPTH PIXELFORMAT     (BGR screens: 24 bgr888, 16 bgr565)
. "$SRC/tests/e2e/lib.sh"
. "$SRC/tests/display/common.sh"
server=$1 depth=$2 fmt=${3:-}
e2e_init "display_e2e_pixels_${fmt:-depth$depth}"
case $server in
xvfb) e2e_xvfb "$depth" ;;
xtigervnc)
    command -v Xtigervnc >/dev/null || e2e_skip "no Xtigervnc"
    e2e_xtigervnc "$depth" "$fmt"
    ;;
*) e2e_fail "unknown server $server" ;;
esac
case $depth in
24) bits=(8 8 8) ;;
16) bits=(5 6 5) ;;
15) bits=(5 5 5) ;;
*) e2e_fail "no channel sizes for depth $depth" ;;
esac

display_start
display_expect_pattern pattern "${bits[@]}"
display_escape
e2e_pass
