#!/usr/bin/env bash
# The build's check that the page reads the project's clock
# (build/web_clock_check.cmake): it passes the built program, and fails,
# removing it, a program without the project's clock in it.
. "$SRC/tests/e2e/lib.sh"
e2e_init web_unit_clock_check
js=$OUT/web/demo_web.js
[ -s "$js" ] || e2e_skip "no web build in $OUT/web (build/web.sh makes it)"
check=$SRC/build/web_clock_check.cmake

cmake -DJS="$js" -P "$check" >"$E2E_TMP/built.txt" 2>&1 ||
    e2e_fail "the built page fails the check: $(cat "$E2E_TMP/built.txt")"
# The same program as if the C library's clock had been linked instead.
sed 's/web_clock_usec/libc_clock/g' "$js" >"$E2E_TMP/demo_web.js"
cmake -DJS="$E2E_TMP/demo_web.js" -P "$check" >"$E2E_TMP/foreign.txt" 2>&1 &&
    e2e_fail "a page without the project's clock passes the check"
tr -s ' \n' '  ' <"$E2E_TMP/foreign.txt" | grep -q "does not read the page's own clock" ||
    e2e_fail "the check failed without saying why: $(cat "$E2E_TMP/foreign.txt")"
[ ! -e "$E2E_TMP/demo_web.js" ] || e2e_fail "the check left the failed program in place"
e2e_pass
