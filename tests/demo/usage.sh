#!/usr/bin/env bash
# ./demo.sh's usage: asked for (--help, -h), on standard output with status
# 0; for a command it does not know, on standard error with status 2. Neither
# builds or installs anything.
. "$SRC/tests/e2e/lib.sh"
e2e_init demo_unit_usage
usage="usage: ./demo.sh [record|desktop|deb|web [PORT]|windows]"
# ARGUMENT;STATUS;STANDARD OUTPUT;STANDARD ERROR
while IFS=';' read -r arg want out err; do
    (cd "$SRC" && ./demo.sh "$arg" >"$E2E_TMP/out" 2>"$E2E_TMP/err")
    e2e_expect_eq "./demo.sh $arg: exit status" "$want" "$?"
    e2e_expect_eq "./demo.sh $arg: standard output" "$out" "$(cat "$E2E_TMP/out")"
    e2e_expect_eq "./demo.sh $arg: standard error" "$err" "$(cat "$E2E_TMP/err")"
done <<EOC
--help;0;$usage;
-h;0;$usage;
bogus;2;;$usage
EOC
e2e_pass
