# What the benchmark scripts share: the build tree, the test library's
# private servers and temp dir. Source from a script in tests/bench/:
#   . "$(dirname "$0")/bench_lib.sh"
#   bench_init NAME [BUILD_DIR] PROGRAM...   checks that the build holds them
#   bench_xvfb VAR GEOMETRY DEPTH            a private Xvfb, its display in VAR
SRC=$(cd "$(dirname "$0")/../.." && pwd)
. "$SRC/tests/e2e/lib.sh"

# bench_init NAME BUILD_DIR PROGRAM...: sets OUT to BUILD_DIR (out/ when
# empty), starts the session, and fails unless OUT holds every PROGRAM.
bench_init() {
    local name=$1 p
    OUT=$(cd "${2:-$SRC/out}" && pwd) || exit 1
    shift 2
    e2e_init "$name"
    for p in "$@"; do
        [ -x "$OUT/$p" ] || e2e_fail "no $OUT/$p: build the $p target"
    done
}

# bench_xvfb VAR GEOMETRY DEPTH: starts a private Xvfb and stores its display
# in the variable VAR.
bench_xvfb() {
    E2E_GEOMETRY=$2 e2e_xvfb "$3"
    printf -v "$1" '%s' "$DISPLAY"
}
