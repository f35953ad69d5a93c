#!/usr/bin/env bash
# record.sh RELEASE: in a fresh root of Debian RELEASE (one after this
# machine's: testing, say) that has only the README's packages, a clone of
# the project records as the README says, `./demo.sh record` as root: it
# installs what it needs, builds demo_record against that release's FFmpeg
# with warnings as errors, and leaves out/demo.mp4, the whole run in H.264
# and AAC with its picture and music from 0. The time it takes is printed.
. "$SRC/tests/e2e/lib.sh"
. "$SRC/tools/deps.sh"
. "$SRC/tests/e2e/apt_mirror.sh"
FRESH_ROOT_RELEASE=$1
. "$SRC/tests/e2e/fresh_root_lib.sh"
e2e_init "releases_e2e_record_$FRESH_ROOT_RELEASE"
fresh_root_gate
e2e_need git ffprobe
start=$SECONDS

cache=$OUT/fresh-root
fresh_root_clone "$cache" "kelvra-$FRESH_ROOT_RELEASE-root"
root=$FRESH_ROOT
based=$SECONDS
# The warnings as errors too: a deprecation in that release's libraries
# must show here.
fresh_root_run "$cache" "$root" bash -c 'cd /root/kelvra && ./demo.sh record &&
    cmake -S . -B out -DKELVRA_WERROR=ON >/dev/null && cmake --build out --target demo_record' \
    </dev/null >"$E2E_TMP/record.log" 2>&1
status=$?
ran=$SECONDS
fail_kept() {
    fresh_root_keep "$E2E_TMP/record.log" "$root"/root/kelvra/out/*.log
    e2e_fail "$@"
}
[ "$status" -eq 0 ] || fail_kept "./demo.sh record in $FRESH_ROOT_RELEASE ended with status $status"

mp4=$root/root/kelvra/out/demo.mp4
[ -s "$mp4" ] || fail_kept "no out/demo.mp4"
streams=$(ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 "$mp4" | sort |
    tr '\n' ' ')
e2e_expect_eq "out/demo.mp4: streams" "aac h264,640,480 " "$streams"
duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$mp4")
awk -v d="${duration:-0}" 'BEGIN { exit !(d >= 40.9 && d <= 41.1) }' ||
    fail_kept "out/demo.mp4 lasts ${duration:-?} s"
for s in v a; do
    first=$(ffprobe -v error -select_streams "$s:0" -show_entries frame=pts_time \
        -read_intervals '%+#3' -of default=nw=1:nk=1 "$mp4" | head -n 1)
    awk -v t="$first" 'BEGIN { exit !(t != "" && t + 0 == 0) }' ||
        fail_kept "out/demo.mp4: the first $s frame at '$first' s, not 0"
done
ffmpeg_version=$(fresh_root_run "$cache" "$root" dpkg-query -W -f '${Version}' libavcodec-dev)

echo "releases_e2e_record_$FRESH_ROOT_RELEASE: $((ran - start)) s in all: base root and clone" \
    "$((based - start)) s, ./demo.sh record (with its installs) $((ran - based)) s;" \
    "FFmpeg $ffmpeg_version; recording $duration s"
e2e_pass
