#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once in a plain
# build (warnings as errors) and once under AddressSanitizer + UBSan.
set -euo pipefail
cd "$(dirname "$0")"
. tools/deps.sh
deps_ensure "${deps_build[@]}" "${deps_test[@]}"

jobs=$(nproc)
run() { # run BUILD_DIR [cmake options]
  local dir=$1
  shift
  cmake -S . -B "$dir" -DKELVRA_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs" >/dev/null
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

echo "== plain build (out/)"
run out
echo "== sanitized build (out/asan/)"
run out/asan -DKELVRA_SANITIZE=ON -DKELVRA_SANITIZED_RUN=ON
