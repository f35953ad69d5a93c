#!/usr/bin/env bash
# The Windows program's icon, kept as assets/kelvra.ico (the cross build has
# no cube_frame to draw it), is the one the build draws now: each of its
# sizes, pixel for pixel and alpha too.
. "$SRC/tests/e2e/lib.sh"
e2e_init windows_unit_icon
e2e_need identify
drawn=$OUT/icons/kelvra.ico
kept=$SRC/assets/kelvra.ico
[ -f "$drawn" ] || e2e_fail "no $drawn (the build draws it when the tests are on)"
sizes() { identify -format '%wx%h ' "$1"; }
e2e_expect_eq "the icon's sizes" "$(sizes "$drawn")" "$(sizes "$kept")"
count=$(identify "$kept" | wc -l)
for ((i = 0; i < count; i++)); do
    cmp -s <(convert "$drawn[$i]" rgba:-) <(convert "$kept[$i]" rgba:-) ||
        e2e_fail "size $i of assets/kelvra.ico differs from the drawn $drawn: copy it there"
done
e2e_pass
