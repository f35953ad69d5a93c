# What the fullscreen kit's host tests share: a refused run of
# demo_fullscreen, checked for the banner, the one message and status 1.
. "$SRC/tests/e2e/lib.sh"
. "$SRC/tests/demo/common.sh"

# fs_expect_refused LABEL [COMMAND PREFIX...]: runs demo_fullscreen (through
# the prefix, e.g. setpriv ...) in a directory of its own that any user can
# read, on the current DISPLAY.
fs_expect_refused() {
    local label=$1 dir status
    shift
    dir=$E2E_TMP/$label
    mkdir -p "$dir"
    cp "$OUT/demo_fullscreen" "$OUT/test.xm" "$dir/"
    chmod 755 "$E2E_TMP" "$dir"
    (cd "$dir" && timeout 30 "$@" ./demo_fullscreen >"$dir/out" 2>"$dir/err" </dev/null)
    status=$?
    e2e_expect_eq "$label: exit status" 1 "$status"
    e2e_expect_file_eq "$label: standard output" "$DEMO_BANNER"$'\n' "$dir/out"
    e2e_expect_file_eq "$label: standard error" "Unable to open display"$'\n' "$dir/err"
}
