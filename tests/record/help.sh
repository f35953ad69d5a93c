#!/usr/bin/env bash
# The command line: --help and -h (on stdout, status 0) describe every
# option, kind of file and codec, where each plays, what happens to an
# existing FILE and when progress is shown; --version gives the CMake
# project's version; --opt=value beside --opt value, -- ends the options;
# a wrong command line is status 2 with the usage on stderr.
. "$SRC/tests/e2e/lib.sh"
. "$SRC/tests/record/common.sh"
e2e_init record_e2e_help
record_need_ffmpeg
dir=$(e2e_music_dir run)
cd "$dir" || e2e_fail "no run dir"

for flag in --help -h; do
    "$OUT/demo_record" "$flag" >help.txt 2>err.txt
    e2e_expect_eq "$flag: status" 0 "$?"
    e2e_expect_file_eq "$flag: stderr" "" err.txt
    help=$(cat help.txt)
    for want in --fps --crf --lossless --help --version -- .mp4 .webm .mkv H.264 AAC VP9 Opus \
        FFV1 FLAC "web browsers" "desktop players" "do not decode FFV1" replaced \
        "permission bits" "hard links" "symbolic link" "directory" "one line" "at the end" \
        "Exit status" test.xm SIGTERM; do
        [[ $help == *"$want"* ]] || e2e_fail "$flag does not mention '$want': $help"
    done
done
version=$(sed -n 's/^project(kelvra VERSION \([0-9.]*\).*/\1/p' "$SRC/CMakeLists.txt")
[ -n "$version" ] || e2e_fail "no version in CMakeLists.txt"
e2e_expect_eq "--version" "demo_record (Kelvra) $version" "$("$OUT/demo_record" --version 2>&1)"

# Wrong command lines: status 2, one line or two (what is wrong, the usage)
# on stderr, nothing on stdout, no file.
bad=(
    "--frobnicate demo.mkv|unknown option"
    "--fps|needs a value"
    "--fps=0 demo.mkv|frame rate"
    "--fps=abc demo.mkv|frame rate"
    "--crf=-1 demo.mkv|quality"
    "--crf 52 demo.mkv|0 to 51"
    "--crf 64 demo.webm|0 to 63"
    "--crf 10 --lossless demo.mkv|--lossless"
    "demo.mkv other.mkv|usage"
    "|usage"
)
for row in "${bad[@]}"; do
    IFS='|' read -r args want <<<"$row"
    # shellcheck disable=SC2086
    "$OUT/demo_record" $args >out.txt 2>err.txt
    e2e_expect_eq "'$args': status" 2 "$?"
    e2e_expect_file_eq "'$args': stdout" "" out.txt
    grep -qF -- "$want" err.txt || e2e_fail "'$args': stderr does not say '$want': $(cat err.txt)"
    (($(wc -l <err.txt) <= 2)) || e2e_fail "'$args': more than two lines: $(cat err.txt)"
done
e2e_expect_eq "files after the wrong command lines" "err.txt help.txt out.txt test.xm" \
    "$(ls -A | xargs)"

# --opt=value and --opt value alike: --fps=30 is a 30 fps recording of the
# whole run; -- lets FILE start with -.
timeout 300 "$OUT/demo_record" --fps=30 demo.mkv 2>err.txt || e2e_fail "--fps=30: $(cat err.txt)"
e2e_expect_eq "--fps=30: rate" 30/1 "$(record_probe demo.mkv v r_frame_rate)"
grep -q "$((RECORD_SECONDS * 30)) frames at 30 fps" err.txt || e2e_fail "--fps=30: $(cat err.txt)"
timeout 300 "$OUT/demo_record" --fps 2 -- -dash.mkv 2>err.txt || e2e_fail "--: $(cat err.txt)"
e2e_expect_eq "-- -dash.mkv: rate" 2/1 "$(record_probe ./-dash.mkv v r_frame_rate)"
e2e_pass
