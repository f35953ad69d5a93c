#!/usr/bin/env bash
# The format checks themselves, on small trees that are not git work trees:
# each passes a well-formatted tree and fails a misformatted file, an empty
# tree and a missing tool; neither looks into a build tree.
# Usage: check_test.sh CLANG_FORMAT SHFMT
set -uo pipefail
here=$(dirname "$0")
clang_format=$1
shfmt=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0

# tree NAME FILE=TEXT...: a tree with the project's .clang-format; FILE may
# name a subdirectory.
tree() {
    local dir=$tmp/$1 f
    shift
    mkdir -p "$dir/src"
    cp "$here/../../.clang-format" "$dir/"
    for f in "$@"; do
        mkdir -p "$(dirname "$dir/src/${f%%=*}")"
        printf '%s\n' "${f#*=}" >"$dir/src/${f%%=*}"
    done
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

sh_good=$'#!/usr/bin/env bash\nf() {\n    echo 1\n}'
sh_bad=$'f() {\n  echo 1\n}'
# Scripts without an ending are checked by their first line, in hidden
# directories too; other files without an ending are not.
tree sh_good a.sh="$sh_good" .ci/run="$sh_good" data=$'not  shell\n  at all'
tree sh_bad a.sh="$sh_good" b.sh="$sh_bad"
tree sh_bad_script a.sh="$sh_good" .ci/run=$'#!/bin/sh\n'"$sh_bad"
tree sh_build_tree a.sh="$sh_good"
mkdir -p "$tmp/sh_build_tree/out" && touch "$tmp/sh_build_tree/out/CMakeCache.txt" &&
    printf '%s\n' "$sh_bad" >"$tmp/sh_build_tree/out/gen.sh"

# NAME|CHECK|EXPECTED STATUS|TEXT IN THE OUTPUT|TOOL
while IFS='|' read -r name check want text tool; do
    out=$(bash "$here/$check" "$tmp/$name" "$tool" 2>&1)
    status=$?
    if [ "$status" != "$want" ] || ! grep -qF -- "$text" <<<"$out"; then
        echo "FAIL: $check on $name with $tool: status $status (expected $want), output:" >&2
        echo "$out" >&2
        failures=$((failures + 1))
    fi
done <<EOC
good|check.sh|0|1 files follow|$clang_format
bad|check.sh|1|b.h|$clang_format
empty|check.sh|1|no C++ sources|$clang_format
build_tree|check.sh|0|1 files follow|$clang_format
good|check.sh|1|no kelvra-no-such-clang-format|kelvra-no-such-clang-format
sh_good|shell.sh|0|2 files follow|$shfmt
sh_bad|shell.sh|1|b.sh|$shfmt
sh_bad_script|shell.sh|1|.ci/run|$shfmt
empty|shell.sh|1|no shell scripts|$shfmt
sh_build_tree|shell.sh|0|1 files follow|$shfmt
sh_good|shell.sh|1|no kelvra-no-such-shfmt|kelvra-no-such-shfmt
EOC
[ "$failures" -eq 0 ] && echo "PASS: format checks" || exit 1
