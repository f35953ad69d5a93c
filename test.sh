#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once in a plain
# build (out/, warnings as errors) and once under AddressSanitizer and
# UndefinedBehaviorSanitizer (out/asan/).
set -euo pipefail
cd "$(dirname "$0")"
. tools/deps.sh
deps_ensure "${deps_build[@]}" "${deps_test[@]}" "${deps_record[@]}"

jobs=$(nproc)
start=$SECONDS

# build DIR [CMAKE OPTIONS...]: configures and builds, showing the log only
# when something fails.
build() {
  local dir=$1
  shift
  mkdir -p "$dir"
  if ! cmake -S . -B "$dir" -DKELVRA_WERROR=ON -DKELVRA_RECORD=ON "$@" >"$dir/configure.log" 2>&1; then
    cat "$dir/configure.log"
    return 1
  fi
  if ! cmake --build "$dir" -j "$jobs" >"$dir/build.log" 2>&1; then
    grep -E -B2 -A6 'error|Error' "$dir/build.log" | head -n 200
    return 1
  fi
}

status=0
echo "== plain build (out/)"
build out
ctest --test-dir out --output-on-failure -j "$jobs" || status=1

echo "== sanitized build (out/asan/)"
build out/asan -DKELVRA_SANITIZE=ON
ctest --test-dir out/asan --output-on-failure -j "$jobs" || status=1

echo "== all tests done in $((SECONDS - start)) s"
exit $status
