#!/usr/bin/env bash
# The README's promise: on a fresh Debian of this machine's release that has
# only the packages the README names, a clone of the project runs ./demo.sh
# as root with no display and no sound card: status 0, out/demo.png shows the cube, out/demo.wav is
# not silent. demo.sh installs the rest itself. Then `./demo.sh record`, the
# README's recording command, leaves out/demo.mp4 with the whole run, and
# `./demo.sh deb` the Debian packages of the project's version.
#
# The root is a fresh copy of the cached base root (tests/e2e/fresh_root_lib.sh),
# so demo.sh's own installs are really made. The clone takes the committed
# HEAD of $SRC.
#
# It takes minutes, so it runs only when CI is set or KELVRA_FRESH_ROOT=1.
. "$SRC/tests/e2e/lib.sh"
. "$SRC/tools/deps.sh"
. "$SRC/tests/e2e/apt_mirror.sh"
. "$SRC/tests/e2e/fresh_root_lib.sh"
e2e_init demo_e2e_fresh_root
fresh_root_gate
e2e_need git sox identify ffprobe dpkg-deb
start=$SECONDS

cache=$OUT/fresh-root
fresh_root_clone "$cache" kelvra-fresh-root
root=$FRESH_ROOT
based=$SECONDS
fresh_root_run "$cache" "$root" bash -c 'cd /root/kelvra && ./demo.sh &&
    echo "== ./demo.sh record" && ./demo.sh record && echo "== ./demo.sh deb" && ./demo.sh deb' \
    </dev/null >"$E2E_TMP/demo.log" 2>&1
status=$?
ran=$SECONDS
# fail_kept MESSAGE: keeps demo.sh's output and files, then fails.
fail_kept() {
    fresh_root_keep "$E2E_TMP/demo.log" "$root"/root/kelvra/out/*.log "$root"/root/kelvra/out/demo.*
    e2e_fail "$@"
}
[ "$status" -eq 0 ] ||
    fail_kept "./demo.sh, ./demo.sh record or ./demo.sh deb ended with status $status"

# The screenshot: 640x480, only black and the cube's face colours, with at
# least two faces showing over a plausible share of the window.
png=$root/root/kelvra/out/demo.png
[ -s "$png" ] || fail_kept "no out/demo.png"
e2e_expect_eq "out/demo.png: size" 640x480 "$(e2e_image_size "$png")"
"$E2E_CONVERT" "$png" -alpha off -depth 8 txt:- |
    awk 'NR > 1 { print $3 }' | sort | uniq -c >"$E2E_TMP/colours"
read -r black faces others < <(awk '
    $2 == "#000000" { b += $1; next }
    $2 ~ /^#(FF0000|FFFF00|0000FF|00FF00|FFFFFF)$/ { if ($1 > 500) f++; next }
    { o += $1 }
    END { print b + 0, f + 0, o + 0 }' "$E2E_TMP/colours")
if [ "$others" -ne 0 ] || [ "$faces" -lt 2 ] || [ "$black" -gt $((640 * 480 * 98 / 100)) ] ||
    [ "$black" -lt $((640 * 480 * 30 / 100)) ]; then
    fail_kept "out/demo.png does not show the cube: $black black pixels, $faces faces, $others pixels of other colours"
fi

# The music: about 40 s of sound that is not silence.
wav=$root/root/kelvra/out/demo.wav
[ -s "$wav" ] || fail_kept "no out/demo.wav"
sox "$wav" -n stat 2>"$E2E_TMP/stat" || fail_kept "sox cannot read out/demo.wav"
length=$(awk '/^Length/ { print int($3) }' "$E2E_TMP/stat")
rms=$(awk '/^RMS +amplitude/ { print $3 }' "$E2E_TMP/stat")
[ "${length:-0}" -ge 30 ] || fail_kept "out/demo.wav lasts ${length:-?} s"
awk -v r="${rms:-0}" 'BEGIN { exit !(r > 0.01) }' || fail_kept "out/demo.wav is silent (RMS $rms)"

# The recording: H.264 and AAC, 640x480, the whole run.
mp4=$root/root/kelvra/out/demo.mp4
[ -s "$mp4" ] || fail_kept "no out/demo.mp4"
streams=$(ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 "$mp4" | sort |
    tr '\n' ' ')
e2e_expect_eq "out/demo.mp4: streams" "aac h264,640,480 " "$streams"
duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$mp4")
awk -v d="${duration:-0}" 'BEGIN { exit !(d >= 40.9 && d <= 41.1) }' ||
    fail_kept "out/demo.mp4 lasts ${duration:-?} s"

# The packages: the .deb files of the project's version for the root's
# release, with the .buildinfo and .changes that name them.
version=$(deps_deb_version "$root/root/kelvra" "$root/etc/os-release")
for f in kelvra_${version}_amd64.deb kelvra-record_${version}_amd64.deb \
    kelvra_${version}_amd64.buildinfo kelvra_${version}_amd64.changes; do
    [ -s "$root/root/kelvra/out/$f" ] || fail_kept "./demo.sh deb left no out/$f"
done
for p in kelvra kelvra-record; do
    e2e_expect_eq "out/${p}_${version}_amd64.deb: package and version" "$p $version" \
        "$(dpkg-deb -f "$root/root/kelvra/out/${p}_${version}_amd64.deb" Package Version |
            awk '{ printf "%s%s", sep, $2; sep = " " }')"
done

echo "demo_e2e_fresh_root: $((ran - start)) s in all: base root and clone $((based - start)) s," \
    "demo.sh, demo.sh record and demo.sh deb $((ran - based)) s; picture $faces faces;" \
    "music ${length} s, RMS $rms; recording $duration s; packages $version"
e2e_pass
