#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once in a plain
# build (out/, warnings as errors) and once under AddressSanitizer and
# UndefinedBehaviorSanitizer (out/asan/). Ends with the tests that did not
# run and why; with CI set, any such test fails the run.
#
# A part of the suite, chosen as ctest chooses (the tests' names are
# AREA_KIND_CASE, their labels unit, e2e, slow, root), through:
#   KELVRA_TEST_NAMES           ctest -R: the tests whose names match
#   KELVRA_TEST_EXCLUDE_LABELS  ctest -LE: less those with a matching label
#   KELVRA_TEST_SANITIZED=0     the plain build only
# The end says which part ran; a part that holds no test fails.
set -euo pipefail
cd "$(dirname "$0")"
. tools/deps.sh
deps_ensure "${deps_build[@]}" "${deps_test[@]}" "${deps_record[@]}" "${deps_deb[@]}" \
    "${deps_web[@]}" "${deps_web_test[@]}" "${deps_windows[@]}" "${deps_windows_test[@]}"

jobs=$(nproc)
start=$SECONDS

# build DIR [CMAKE OPTIONS...]: configures (tests on) and builds, showing the
# log only when something fails.
build() {
    local dir=$1
    shift
    deps_build_quietly "$dir" -DBUILD_TESTING=ON -DKELVRA_WERROR=ON -DKELVRA_RECORD=ON "$@"
}

# skip_reason DIR TEST: the reason a test gave for not running, from its
# output in ctest's log: an end-to-end script's "SKIP: NAME: WHY" or the
# line after GoogleTest's "Skipped".
skip_reason() {
    awk -v t="$2" '
        /^[0-9]+\/[0-9]+ Testing: / { cur = substr($0, index($0, "Testing: ") + 9); prev = ""; next }
        cur != t { next }
        /^SKIP: / { sub(/^SKIP: [^:]*: /, ""); print; found = 1; exit }
        prev ~ /: Skipped$/ { print; found = 1; exit }
        { prev = $0 }
        END { if (!found) print "no reason given" }' "$1/Testing/Temporary/LastTest.log"
}

# The part of the suite to run, as ctest options.
select=()
[ -z "${KELVRA_TEST_NAMES:-}" ] || select+=(-R "$KELVRA_TEST_NAMES")
[ -z "${KELVRA_TEST_EXCLUDE_LABELS:-}" ] || select+=(-LE "$KELVRA_TEST_EXCLUDE_LABELS")

# run_tests DIR: runs ctest in DIR; adds the tests that did not run to
# not_run ("DIR: TEST (Skipped): WHY").
not_run=()
run_tests() {
    local dir=$1 status=0 line name
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" "${select[@]}" --no-tests=error |
        tee "$dir/ctest.out" || status=1
    while read -r line; do
        name=${line% (*}
        not_run+=("$dir: $line: $(skip_reason "$dir" "$name")")
    done < <(awk '/^The following tests did not run:/ { on = 1; next }
        on && /^[[:space:]]+[0-9]+ - / { sub(/^[[:space:]]+[0-9]+ - /, ""); print; next }
        { on = 0 }' "$dir/ctest.out")
    return $status
}

# web_build: the web page (out/web) and its tests' browser driver.
web_build() {
    build/web.sh out && deps_web_driver out
}

status=0
echo "== plain build (out/)"
build out
echo "== web page (out/web/)"
web_build || status=1
echo "== Windows program (out/kelvra-VERSION-windows-x64.zip)"
build/windows.sh out -DKELVRA_WERROR=ON || status=1
run_tests out || status=1

if [ "${KELVRA_TEST_SANITIZED:-1}" != 0 ]; then
    echo "== sanitized build (out/asan/)"
    build out/asan -DKELVRA_SANITIZE=ON
    run_tests out/asan || status=1
fi

echo "== all tests done in $((SECONDS - start)) s"
if [ ${#select[@]} -gt 0 ] || [ "${KELVRA_TEST_SANITIZED:-1}" = 0 ]; then
    echo "== a part of the suite: ctest ${select[*]}" \
        "$([ "${KELVRA_TEST_SANITIZED:-1}" = 0 ] && echo "(plain build only)")"
fi
if [ ${#not_run[@]} -eq 0 ]; then
    echo "== every test ran"
else
    echo "== ${#not_run[@]} tests did not run:"
    printf '  %s\n' "${not_run[@]}"
    if [ -n "${CI:-}" ]; then
        echo "== CI is set, where every test must run: failing"
        status=1
    fi
fi
if [ "$status" -ne 0 ]; then
    echo "== FAILED"
elif [ ${#not_run[@]} -gt 0 ]; then
    echo "== passed, but ${#not_run[@]} tests did not run (see above)"
else
    echo "== passed"
fi
exit $status
