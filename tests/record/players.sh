#!/usr/bin/env bash
# players.sh KIND: what players rely on, in a recording at 60 fps: its
# first picture and the first sample of its music at time 0 (the music
# sample-aligned with a lossless recording's), frame 1200 where a seek to
# 20.000 s lands, the colour tags of what the pixels hold, the title; and
# the .mp4's index ahead of its data, so that it plays while it downloads.
. "$SRC/tests/e2e/lib.sh"
. "$SRC/tests/record/common.sh"
kind=$1
e2e_init "record_e2e_players_$kind"
record_need_ffmpeg

# kind: arguments, file, colour tags (range, matrix, transfer, primaries:
# ffprobe's order)
case $kind in
mp4) args=() file=demo.mp4 tags="tv bt709 iec61966-2-1 bt709" ;;
webm) args=() file=demo.webm tags="tv bt709 iec61966-2-1 bt709" ;;
mkv) args=() file=demo.mkv tags="tv bt709 iec61966-2-1 bt709" ;;
lossless) args=(--lossless) file=demo.mkv tags="pc gbr iec61966-2-1 bt709" ;;
*) e2e_fail "unknown kind $kind" ;;
esac

dir=$(e2e_music_dir run)
cd "$dir" || e2e_fail "no run dir"
timeout 300 "$OUT/demo_record" "${args[@]}" "$file" 2>err.txt || e2e_fail "status $?: $(cat err.txt)"

e2e_expect_eq "colour tags" "$tags" "$(record_probe "$file" v \
    color_range,color_space,color_transfer,color_primaries | xargs)"
e2e_expect_eq "title" Kelvra "$(ffprobe -v error -show_entries format_tags=title \
    -of default=nw=1:nk=1 "$file")"

# The first picture and sound as decoded, the sound's priming skipped.
for s in v a; do
    first=$(ffprobe -v error -select_streams "$s:0" -show_entries frame=pts_time \
        -read_intervals '%+#3' -of default=nw=1:nk=1 "$file" | head -n 1)
    awk -v t="$first" 'BEGIN { exit !(t != "" && t + 0 == 0) }' ||
        e2e_fail "the first $s frame at '$first' s, not 0"
done

# WebM carries Opus's priming as such: its first packet starts that long
# before 0 (the file's times less the codec delay it has written), and
# players skip it (above: the sound still starts at 0, the picture does not
# move with it). Newer ffprobe reports the stream's start after the skip, so
# the packet's own time is read.
if [ "$kind" = webm ]; then
    start=$(ffprobe -v error -select_streams a:0 -show_entries packet=pts_time \
        -read_intervals '%+#1' -of default=nw=1:nk=1 "$file" | head -n 1)
    awk -v t="$start" 'BEGIN { exit !(t != "" && t + 312 / 48000 < 0.0006 && t + 312 / 48000 > -0.0006) }' ||
        e2e_fail "the sound's first packet at '$start' s, not its priming (312 samples) before 0"
fi

# A player shows at 20.000 s the last picture that starts by then; ffmpeg's
# exact seek decodes the picture that starts there.
shown=$(ffprobe -v error -select_streams v:0 -show_entries frame=pts_time -of csv=p=0 "$file" |
    awk -F, '$1 != "" { n++ } $1 != "" && $1 + 0 <= 20.0005 { k = n - 1 } END { print k }')
e2e_expect_eq "the picture shown at 20.000 s" 1200 "$shown"
ffmpeg -v error -ss 20 -i "$file" -frames:v 1 -f rawvideo -pix_fmt rgb24 "$E2E_TMP/seek.rgb" &&
    ffmpeg -v error -i "$file" -vf 'select=eq(n\,1200)' -fps_mode passthrough -frames:v 1 \
        -f rawvideo -pix_fmt rgb24 "$E2E_TMP/1200.rgb" || e2e_fail "cannot decode frame 1200"
cmp -s "$E2E_TMP/seek.rgb" "$E2E_TMP/1200.rgb" || e2e_fail "a seek to 20 s does not give frame 1200"

if [ "$kind" != lossless ]; then
    # The music from its start, against a lossless recording's (exactly
    # the sound layer's, record_e2e_format_lossless): no lag but the 48 kHz
    # resampling's, there and back (a sample or two), where AAC's priming
    # is 1024 and Opus's 312.
    timeout 300 "$OUT/demo_record" --fps 1 --lossless reference.mkv 2>>err.txt ||
        e2e_fail "the reference: $(cat err.txt)"
    lag=$(record_lag reference.mkv "$file") || e2e_fail "cannot decode the music"
    [ -n "$lag" ] && ((lag >= -2 && lag <= 2)) ||
        e2e_fail "the music lags the lossless recording's by '$lag' samples"
fi

if [ "$kind" = mp4 ]; then
    boxes=$(record_boxes "$file" | xargs)
    [[ $boxes == *moov*mdat* ]] || e2e_fail "the index (moov) is not ahead of the data: $boxes"
fi
e2e_pass
