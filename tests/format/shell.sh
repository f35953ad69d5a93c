#!/usr/bin/env bash
# Every shell script in a source tree is as `shfmt -i 4` writes it: the
# *.sh files and the scripts without an ending whose first line runs sh or
# bash. Usage: shell.sh TREE [SHFMT]
# Like check.sh it walks TREE (git's own directory and build trees, those
# holding a CMakeCache.txt, left out; .ci is checked), and fails when shfmt
# is missing or there is nothing to check.
set -euo pipefail
tree=$1
shfmt=${2:-shfmt}

command -v "$shfmt" >/dev/null || {
    echo "shell format check: no $shfmt" >&2
    exit 1
}
files=()
while IFS= read -r -d '' f; do
    case ${f##*/} in
    *.sh) files+=("$f") ;;
    *.*) ;;
    *) head -n 1 "$f" | grep -Eq '^#!.*[/ ](ba)?sh([[:space:]]|$)' && files+=("$f") ;;
    esac
done < <(find "$tree" -mindepth 1 \( -name .git -o -type d -exec test -e '{}/CMakeCache.txt' ';' \) \
    -prune -o -type f -print0 | sort -z)
[ ${#files[@]} -gt 0 ] || {
    echo "shell format check: no shell scripts in $tree" >&2
    exit 1
}
"$shfmt" -d -i 4 "${files[@]}"
echo "shell format check: ${#files[@]} files follow shfmt -i 4"
