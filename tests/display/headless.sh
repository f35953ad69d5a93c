#!/usr/bin/env bash
# The programs that draw without a display link no X library: they go through
# the display-less kit. Each PROGRAM's own needs (readelf) hold none; those
# named after -- must have none through their libraries either (ldd). For
# demo_record only its own needs count: Debian's libavutil needs libX11 for
# FFmpeg's hardware contexts, whoever calls it.
#   headless.sh PROGRAM... -- PROGRAM...
. "$SRC/tests/e2e/lib.sh"
e2e_init display_unit_headless
e2e_need readelf ldd
deep=0
for prog in "$@"; do
    [ "$prog" = -- ] && deep=1 && continue
    [ -x "$OUT/$prog" ] || e2e_fail "no $OUT/$prog"
    own=$(readelf -d "$OUT/$prog" | awk '/\(NEEDED\)/ && /libX/ { print $NF }' | tr '\n' ' ')
    [ -z "$own" ] || e2e_fail "$prog needs $own"
    if [ "$deep" = 1 ]; then
        all=$(ldd "$OUT/$prog" | awk '$1 ~ /^libX/ { print $1 }' | tr '\n' ' ')
        [ -z "$all" ] || e2e_fail "$prog loads $all"
    fi
done
e2e_pass
