#!/usr/bin/env bash
# Pure red, green and blue bars (record_bars: demo_record's writer) come back
# within a small tolerance from every lossy kind, decoded through the file's
# own colour tags by zscale (which reads matrix, transfer, primaries and range
# from the stream): a tag that does not match the conversion shifts them
# (BT.601 primaries turn red into about 248,48,0).
. "$SRC/tests/e2e/lib.sh"
. "$SRC/tests/record/common.sh"
e2e_init record_e2e_colours
record_need_ffmpeg
[ -x "$OUT/record_bars" ] || e2e_fail "no $OUT/record_bars"
filters=$(ffmpeg -hide_banner -filters 2>/dev/null)
[[ $filters == *' zscale '* ]] ||
    e2e_skip "this ffmpeg has no zscale filter (libzimg)"
cd "$E2E_TMP" || e2e_fail "no temp dir"

# The bars' middles, in pixels, and the colour each must decode to.
columns=(106 320 533)
want=("255 0 0" "0 255 0" "0 0 255")
for file in bars.mp4 bars.webm bars.mkv; do
    "$OUT/record_bars" "$file" || e2e_fail "record_bars $file failed"
    # To sRGB (BT.709 primaries, sRGB's curve), full range, from whatever
    # the stream says it is.
    ffmpeg -v error -i "$file" -frames:v 1 -vf 'zscale=p=709:t=iec61966-2-1:r=full,format=gbrp' \
        -f rawvideo -pix_fmt rgb24 "$file.rgb" || e2e_fail "$file: cannot decode"
    for i in 0 1 2; do
        got=$(od -An -v -t u1 -j $(((240 * 640 + columns[i]) * 3)) -N 3 "$file.rgb" | xargs)
        awk -v got="$got" -v want="${want[i]}" 'BEGIN {
            split(got, g, " "); split(want, w, " ")
            for (c = 1; c <= 3; c++) { d = g[c] - w[c]; if (d < 0) d = -d; if (d > 6) exit 1 }
        }' || e2e_fail "$file: bar $i decodes to $got, not ${want[i]} (within 6)"
    done
    echo "ok: $file"
done
e2e_pass
