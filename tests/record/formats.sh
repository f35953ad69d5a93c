#!/usr/bin/env bash
# formats.sh KIND: one recording of each kind, read back: its streams, their
# size, rate, frame count and length (picture and sound agree within one
# frame). The .mp4 at the default rate also stays close to the demo's exact
# frames and carries music; --lossless keeps every pixel of cube_frame's
# pictures and every sample that the sound layer plays.
. "$SRC/tests/e2e/lib.sh"
. "$SRC/tests/record/common.sh"
kind=$1
e2e_init "record_e2e_format_$kind"
record_need_ffmpeg

# kind: arguments, file, picture codec, pixel format, sound codec, sound rate
case $kind in
mp4) args=() file=demo.mp4 vcodec=h264 pix=yuv420p acodec=aac arate=44100 fps=60 ;;
webm) args=(--fps 4) file=demo.webm vcodec=vp9 pix=yuv420p acodec=opus arate=48000 fps=4 ;;
mkv) args=(--fps 4) file=demo.mkv vcodec=h264 pix=yuv420p acodec=aac arate=44100 fps=4 ;;
lossless) args=(--fps 7 --lossless) file=demo.mkv vcodec=ffv1 pix=bgr0 acodec=flac arate=44100 fps=7 ;;
*) e2e_fail "unknown kind $kind" ;;
esac
frames=$((RECORD_SECONDS * fps))

dir=$(e2e_music_dir run)
cd "$dir" || e2e_fail "no run dir"
timeout 300 "$OUT/demo_record" "${args[@]}" "$file" 2>err.txt
status=$?
[ "$status" = 0 ] || e2e_fail "status $status: $(cat err.txt)"
# Not a terminal: no bar, one line at the end.
e2e_expect_eq "lines on stderr" 1 "$(wc -l <err.txt)"
grep -q "$frames frames" err.txt || e2e_fail "the end line: $(cat err.txt)"
e2e_expect_eq "files left beside it" "$file test.xm" "$(ls -A | grep -v '^err.txt$' | sort | xargs)"

e2e_expect_eq "streams" "video audio" "$(ffprobe -v error -show_entries stream=codec_type \
    -of default=nw=1:nk=1 "$file" | xargs)"
e2e_expect_eq "picture stream" "$vcodec 640 480 $pix $fps/1" \
    "$(record_probe "$file" v codec_name,width,height,pix_fmt,r_frame_rate | xargs)"
e2e_expect_eq "sound stream" "$acodec $arate 2" \
    "$(record_probe "$file" a codec_name,sample_rate,channels | xargs)"
e2e_expect_eq "frames decoded" "$frames" \
    "$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames \
        -of default=nw=1:nk=1 "$file")"
# The last picture (frames - 1) / fps seconds after the first, to the
# millisecond that Matroska keeps; the sound as long as the pictures within
# one frame.
span=$(ffprobe -v error -select_streams v:0 -show_entries packet=pts_time -of csv=p=0 "$file" |
    sort -g | sed -n '1p;$p' | xargs | awk '{ print $2 - $1 }')
awk -v t="$span" -v n="$frames" -v f="$fps" 'BEGIN { d = t - (n - 1) / f; exit !(d < 0.0015 && d > -0.0015) }' ||
    e2e_fail "the last picture $span s after the first, not $(((frames - 1) * 1000 / fps)) ms"
record_sound "$file" "$E2E_TMP/sound.raw" || e2e_fail "cannot decode the sound"
samples=$(($(stat -c %s "$E2E_TMP/sound.raw") / 4))
picture_samples=$((frames * arate / fps))
diff=$((samples - picture_samples))
((diff < 0)) && diff=$((-diff))
((diff <= arate / fps)) ||
    e2e_fail "sound $samples samples, pictures $picture_samples: more than one frame apart"

middle=$((frames / 2))
last=$((frames - 1))
case $kind in
mp4)
    record_frames "$file" "$E2E_TMP" 0 "$middle" "$last" || e2e_fail "cannot decode frames"
    for k in 0 "$middle" "$last"; do
        "$OUT/cube_frame" "$(record_reading "$k" "$fps")" "$E2E_TMP/expected.ppm" ||
            e2e_fail "cube_frame"
        # The codec's loss, in the stream's own YUV 4:2:0 (BT.709, limited
        # range, as written): the frames survive encoding.
        psnr=$(ffmpeg -hide_banner -nostats -i "$file" -i "$E2E_TMP/expected.ppm" -lavfi \
            "[0:v]select=eq(n\\,$k),setpts=PTS-STARTPTS[a];[1:v]scale=out_color_matrix=bt709:out_range=tv,format=yuv420p,setpts=PTS-STARTPTS[b];[a][b]psnr" \
            -f null - 2>&1 | sed -n 's/.*PSNR y:.* average:\([0-9.inf]*\).*/\1/p')
        awk -v p="$psnr" 'BEGIN { exit !(p == "inf" || (p != "" && p + 0 >= 35)) }' ||
            e2e_fail "frame $k: PSNR '$psnr' dB against cube_frame in YUV, below 35"
        # What a player shows, 4:2:0 chroma and the colour matrix included:
        # about 33 dB at colour edges on black, far below with a wrong
        # matrix or swapped channels.
        psnr=$(compare -metric PSNR "$E2E_TMP/expected.ppm" "$E2E_TMP/$k.ppm" null: 2>&1)
        awk -v p="$psnr" 'BEGIN { exit !(p == "inf" || p + 0 >= 30) }' ||
            e2e_fail "frame $k: PSNR $psnr dB against cube_frame in RGB, below 30"
    done
    rms=$(sox -t raw -r "$arate" -e signed-integer -b 16 -c 2 -L "$E2E_TMP/sound.raw" -n stat 2>&1 |
        awk '/^RMS +amplitude/ { print $3 }')
    awk -v r="$rms" 'BEGIN { exit !(r + 0 > 0.01) }' || e2e_fail "the sound is silent (RMS $rms)"
    ;;
lossless)
    # 1: the first reading between two microseconds (1/7 s).
    record_frames "$file" "$E2E_TMP" 0 1 "$middle" "$last" || e2e_fail "cannot decode frames"
    for k in 0 1 "$middle" "$last"; do
        "$OUT/cube_frame" "$(record_reading "$k" "$fps")" "$E2E_TMP/expected.ppm" ||
            e2e_fail "cube_frame"
        e2e_compare "$E2E_TMP/expected.ppm" "$E2E_TMP/$k.ppm" "frame-$k" ||
            e2e_fail "frame $k differs from cube_frame"
    done
    e2e_expect_eq "samples" $((RECORD_SECONDS * arate)) "$samples"
    # The whole sound against the sound layer's own output.
    record_expect_played test.xm "$E2E_TMP/sound.raw"
    ;;
esac
e2e_pass
