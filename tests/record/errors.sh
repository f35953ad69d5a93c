#!/usr/bin/env bash
# Every failure: one line on stderr, status 1 (2 for a wrong command line),
# and no file where FILE was asked for; an existing FILE stays as it was.
. "$SRC/tests/e2e/lib.sh"
. "$SRC/tests/record/common.sh"
e2e_init record_e2e_errors
record_need_ffmpeg
[ -f "$OUT/hide_encoder.so" ] || e2e_fail "no $OUT/hide_encoder.so"
hide=$(e2e_preload_path "$OUT/hide_encoder.so") || e2e_fail "cannot preload the encoder hider"

# case: status, what the line must say, then the arguments. Each runs in a
# fresh directory holding test.xm and an old demo.mp4 (and demo.mkv) that
# must survive; prepare_CASE changes the directory first.
cases=(
    "no_music|1|test.xm|demo.mp4"
    "broken_music|1|test.xm|demo.mp4"
    "music_is_a_directory|1|test.xm|demo.mp4"
    "unknown_type|1|unknown file type|demo.avi"
    "no_extension|1|unknown file type|demo"
    "lossless_not_mkv|1|--lossless|--lossless demo.mp4"
    "no_such_directory|1|cannot write|missing/demo.mp4"
    "file_is_a_directory|1|cannot write|--fps 1 out.mp4"
    "no_h264_encoder|1|libx264|demo.mp4"
    "no_flac_encoder|1|flac|--lossless demo.mkv"
    "interrupted|1|interrupted|demo.mp4"
    "bad_rate|2|frame rate|--fps 0 demo.mp4"
    "two_files|2|usage|demo.mp4 other.mp4"
)
prepare_no_music() { rm test.xm; }
prepare_broken_music() { head -c 60 "$OUT/test.xm" >test.xm; }
prepare_music_is_a_directory() { rm test.xm && mkdir test.xm; }
prepare_file_is_a_directory() { mkdir out.mp4 && echo old >out.mp4/keep; }
prepare_no_h264_encoder() { export KELVRA_HIDE_ENCODER=libx264 LD_PRELOAD=$hide; }
prepare_no_flac_encoder() { export KELVRA_HIDE_ENCODER=flac LD_PRELOAD=$hide; }

for row in "${cases[@]}"; do
    IFS='|' read -r name want_status want_text args <<<"$row"
    dir=$(e2e_music_dir "$name") || e2e_fail "no dir"
    (
        cd "$dir" || exit 1
        echo old >demo.mp4
        echo old >demo.mkv
        declare -F "prepare_$name" >/dev/null && "prepare_$name"
        ls -AR >"$E2E_TMP/before.txt"
        # shellcheck disable=SC2086
        if [ "$name" = interrupted ]; then
            timeout 300 "$OUT/demo_record" $args 2>"$E2E_TMP/err.txt" &
            pid=$!
            # Stop it once it is under way: writing its file.
            record_wait_writing "$pid"
            kill -TERM "$pid"
            wait "$pid"
        else
            timeout 300 "$OUT/demo_record" $args 2>"$E2E_TMP/err.txt"
        fi
        status=$?
        unset LD_PRELOAD KELVRA_HIDE_ENCODER
        err=$(cat "$E2E_TMP/err.txt")
        e2e_expect_eq "$name: status ($err)" "$want_status" "$status"
        e2e_expect_eq "$name: lines on stderr ($err)" 1 "$(wc -l <"$E2E_TMP/err.txt")"
        [[ $err == *"$want_text"* ]] || e2e_fail "$name: the message does not say '$want_text': $err"
        ls -AR >"$E2E_TMP/after.txt"
        cmp -s "$E2E_TMP/before.txt" "$E2E_TMP/after.txt" ||
            e2e_fail "$name: files changed: $(diff "$E2E_TMP/before.txt" "$E2E_TMP/after.txt" | xargs)"
        e2e_expect_eq "$name: the old file" old "$(cat demo.mp4)"
        [ ! -d out.mp4 ] || e2e_expect_eq "$name: the directory" old "$(cat out.mp4/keep)"
        echo "ok: $name"
    ) || exit 1
done
e2e_pass
