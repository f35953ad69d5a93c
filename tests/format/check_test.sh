#!/usr/bin/env bash
# The format check itself, on small trees that are not git work trees: it
# passes a well-formatted tree and fails a misformatted file, an empty tree
# and a missing clang-format.
# Usage: check_test.sh CLANG_FORMAT
set -uo pipefail
here=$(dirname "$0")
clang_format=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0

# tree NAME FILE=TEXT...: a tree with the project's .clang-format.
tree() {
    local dir=$tmp/$1 f
    shift
    mkdir -p "$dir/src"
    cp "$here/../../.clang-format" "$dir/"
    for f in "$@"; do printf '%s\n' "${f#*=}" >"$dir/src/${f%%=*}"; done
}
good=$'int main() {\n    return 0;\n}'
bad='int   main( ) {return 0;}'
tree good a.cpp="$good"
tree bad a.cpp="$good" b.h="$bad"
tree empty
# A build tree inside the source tree is not checked.
tree build_tree a.cpp="$good"
mkdir -p "$tmp/build_tree/out" && touch "$tmp/build_tree/out/CMakeCache.txt" &&
    printf '%s\n' "$bad" >"$tmp/build_tree/out/gen.cpp"

# NAME|EXPECTED STATUS|TEXT IN THE OUTPUT|CLANG_FORMAT
while IFS='|' read -r name want text cf; do
    out=$(bash "$here/check.sh" "$tmp/$name" "$cf" 2>&1)
    status=$?
    if [ "$status" != "$want" ] || ! grep -qF -- "$text" <<<"$out"; then
        echo "FAIL: $name with $cf: status $status (expected $want), output:" >&2
        echo "$out" >&2
        failures=$((failures + 1))
    fi
done <<EOC
good|0|1 files follow|$clang_format
bad|1|b.h|$clang_format
empty|1|no C++ sources|$clang_format
build_tree|0|1 files follow|$clang_format
good|1|no kelvra-no-such-clang-format|kelvra-no-such-clang-format
EOC
[ "$failures" -eq 0 ] && echo "PASS: format check" || exit 1
