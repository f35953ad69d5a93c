#!/usr/bin/env bash
# No X display: "Unable to open display\n" and status 1, with DISPLAY unset
# and with a display number on which no server runs.
. "$SRC/tests/e2e/lib.sh"
. "$SRC/tests/display/common.sh"
e2e_init display_e2e_no_display

unset DISPLAY
display_expect_refused
DISPLAY=$(e2e_unused_display)
export DISPLAY
display_expect_refused
e2e_pass
