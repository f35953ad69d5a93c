#!/usr/bin/env bash
# Every C++ source in a source tree follows the tree's .clang-format.
# Usage: check.sh TREE [CLANG_FORMAT]
# The files are found by walking TREE (hidden directories and build trees,
# those holding a CMakeCache.txt, left out), not asked of git, so an unpacked
# archive is checked like a work tree. Fails when clang-format is missing or
# there is nothing to check: a check that cannot run must not pass.
set -euo pipefail
tree=$1
clang_format=${2:-clang-format}

command -v "$clang_format" >/dev/null || {
    echo "format check: no $clang_format" >&2
    exit 1
}
[ -f "$tree/.clang-format" ] || {
    echo "format check: no .clang-format in $tree" >&2
    exit 1
}
mapfile -d '' files < <(find "$tree" -mindepth 1 -type d \
    \( -name '.*' -o -exec test -e '{}/CMakeCache.txt' ';' \) -prune -o \
    -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
[ ${#files[@]} -gt 0 ] || {
    echo "format check: no C++ sources in $tree" >&2
    exit 1
}
"$clang_format" --dry-run --Werror "${files[@]}"
echo "format check: ${#files[@]} files follow .clang-format"
