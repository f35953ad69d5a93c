#!/usr/bin/env bash
# The window: named exactly "Kelvra", 640x480, with minimum and maximum size
# hints of 640x480; and Escape ends the check through the hook.
. "$SRC/tests/e2e/lib.sh"
. "$SRC/tests/display/common.sh"
e2e_init display_e2e_window
e2e_xvfb 24

display_start
e2e_expect_eq "window size" 640x480 "$(e2e_window_size "$DISPLAY_WINDOW")"
e2e_expect_eq "window name" Kelvra "$(xdotool getwindowname "$DISPLAY_WINDOW")"
hints=$(xprop -id "$DISPLAY_WINDOW" WM_NORMAL_HINTS)
grep -q "program specified minimum size: 640 by 480" <<<"$hints" || e2e_fail "no minimum size hint: $hints"
grep -q "program specified maximum size: 640 by 480" <<<"$hints" || e2e_fail "no maximum size hint: $hints"
# Mapped, on top of the root: viewable.
xwininfo -id "$DISPLAY_WINDOW" | grep -q "Map State: IsViewable" || e2e_fail "window not viewable"
display_escape
e2e_pass
