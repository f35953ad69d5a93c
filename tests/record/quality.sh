#!/usr/bin/env bash
# --crf: the default recording stays what it was (H.264 at crf 18, VP9 at
# 30: the same pictures, packet for packet, as with those asked for), and
# another value changes it (a higher crf: a smaller picture stream).
. "$SRC/tests/e2e/lib.sh"
. "$SRC/tests/record/common.sh"
e2e_init record_e2e_quality
record_need_ffmpeg
dir=$(e2e_music_dir run)
cd "$dir" || e2e_fail "no run dir"

# record_pictures FILE: an MD5 of each picture packet (the container's own
# bytes, such as random track ids, left out).
record_pictures() {
    ffmpeg -v error -i "$1" -map 0:v:0 -c copy -f framemd5 - | grep -v '^#'
}
# record_picture_bytes FILE: the size of the picture stream.
record_picture_bytes() {
    ffprobe -v error -select_streams v:0 -show_entries packet=size -of csv=p=0 "$1" |
        awk '{ s += $1 } END { print s }'
}

for row in "mkv 18 40" "webm 30 50"; do
    read -r ext default other <<<"$row"
    for crf in default "$default" "$other"; do
        args=(--fps 4)
        [ "$crf" = default ] || args+=("--crf=$crf")
        timeout 300 "$OUT/demo_record" "${args[@]}" "$crf.$ext" 2>err.txt ||
            e2e_fail "$crf.$ext: $(cat err.txt)"
        record_pictures "$crf.$ext" >"$crf.$ext.md5" || e2e_fail "$crf.$ext: cannot read"
    done
    cmp -s "default.$ext.md5" "$default.$ext.md5" ||
        e2e_fail "$ext: the default is not crf $default"
    cmp -s "default.$ext.md5" "$other.$ext.md5" && e2e_fail "$ext: crf $other changes nothing"
    small=$(record_picture_bytes "$other.$ext")
    big=$(record_picture_bytes "default.$ext")
    ((small < big)) || e2e_fail "$ext: crf $other gives $small bytes of pictures, crf $default $big"
    echo "ok: $ext: crf $default $big bytes, crf $other $small"
done
e2e_pass
