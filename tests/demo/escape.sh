#!/usr/bin/env bash
# Escape mid-run with standard output on a pipe: what was printed so far
# still arrives, the hook's message, status 1, no "Foo".
. "$SRC/tests/e2e/lib.sh"
. "$SRC/tests/demo/common.sh"
e2e_init demo_e2e_escape
e2e_xvfb 24

dir=$(e2e_music_dir run)
cd "$dir" || e2e_fail "no run dir"
{
    timeout 30 "$OUT/demo_windowed" 2>err.txt
    echo $? >status.txt
} | cat >out.txt &
pipeline=$!
id=$(e2e_wait_window Kelvra) || e2e_fail "no window"
sleep 0.5
e2e_send_escape "$id"
wait "$pipeline"

e2e_expect_eq "exit status" 1 "$(cat status.txt)"
e2e_expect_file_eq "standard output" "$DEMO_BANNER"$'\n'"Set up, starting demo"$'\n' out.txt
e2e_expect_file_eq "standard error" "ptc_cleanup_callback()"$'\n' err.txt
e2e_pass
