#!/usr/bin/env bash
# The README's promise: on a fresh Debian 12 that has only the packages the
# README names, a clone of the project runs ./demo.sh as root with no display
# and no sound card: status 0, out/demo.png shows the cube, out/demo.wav is
# not silent. demo.sh installs the rest itself. Then `./demo.sh record`, the
# README's recording command, leaves out/demo.mp4 with the whole run.
#
# The base root (debootstrap, only deps_readme, from this machine's apt
# mirror) is cached as a tar file in $OUT/fresh-root; every run unpacks a
# fresh copy, so demo.sh's own installs are really made. Downloaded packages
# are kept there too. The clone takes the committed HEAD of $SRC.
#
# It takes minutes, so it runs only when CI is set or KELVRA_FRESH_ROOT=1.
# The chroot runs in mount and PID namespaces of its own: its mounts and
# processes end with it, whatever happens.
. "$SRC/tests/e2e/lib.sh"
. "$SRC/tools/deps.sh"
. "$SRC/tests/e2e/apt_mirror.sh"
e2e_init demo_fresh_root
[ -n "${CI:-}" ] || [ "${KELVRA_FRESH_ROOT:-}" = 1 ] ||
    e2e_skip "takes minutes; runs when CI is set or with KELVRA_FRESH_ROOT=1"
[ "$(id -u)" -eq 0 ] || e2e_skip "needs root (debootstrap, chroot)"
for tool in debootstrap unshare chroot git tar sox identify ffprobe mountpoint; do
    command -v "$tool" >/dev/null || e2e_fail "no $tool"
done
# The chroot's mounts are kept from the host by making every mount private in
# a namespace of the test's own, which needs / to be a mount point. In a plain
# chroot it is not, and mounts made there could reach the host.
mountpoint -q / ||
    e2e_skip "/ is not a mount point (a plain chroot?): the test's mounts could not be kept private"
git -C "$SRC" rev-parse --is-inside-work-tree >/dev/null 2>&1 ||
    e2e_skip "$SRC is not a git work tree: there is nothing to clone"
start=$SECONDS

cache=$OUT/fresh-root
mkdir -p "$cache/debs/partial"
# debootstrap refuses a target with a space; the work tree lies outside OUT.
work=$(mktemp -d /var/tmp/kelvra-fresh-root.XXXXXX) || e2e_fail "no work directory"
e2e_on_exit 'rm -rf "$work"'
root=$work/root
mkdir "$root" && chmod 755 "$root"

wanted=$(printf '%s\n' "${deps_readme[@]}" | sort)
if [ ! -s "$cache/base.tar" ] || [ "$(cat "$cache/base.pkgs" 2>/dev/null)" != "$wanted" ]; then
    mirror=$(apt_mirror) || e2e_fail "no deb mirror in the apt configuration"
    echo "debootstrap bookworm from $mirror with: ${deps_readme[*]}"
    rm -f "$cache/base.tar" "$cache/base.pkgs"
    debootstrap --variant=minbase --include="$(IFS=,; echo "${deps_readme[*]}")" \
        bookworm "$root" "$mirror" </dev/null >"$cache/debootstrap.log" 2>&1 || {
        tail -n 30 "$cache/debootstrap.log" >&2
        e2e_fail "debootstrap failed"
    }
    rm -rf "$root"/var/cache/apt/archives/*.deb
    tar -C "$root" -cf "$cache/base.tar.tmp" . && mv "$cache/base.tar.tmp" "$cache/base.tar" ||
        { rm -f "$cache/base.tar.tmp"; e2e_fail "cannot save the base root"; }
    printf '%s\n' "$wanted" >"$cache/base.pkgs"
else
    tar -C "$root" -xpf "$cache/base.tar" || e2e_fail "cannot unpack the base root"
fi
based=$SECONDS

cp /etc/resolv.conf "$root/etc/resolv.conf"
git clone -q "$SRC" "$root/root/kelvra" || e2e_fail "git clone failed"
# A fresh /dev with the few plain devices and no sound card; /dev/fd for
# bash's process substitution; shared memory for MIT-SHM.
inner='
set -e
r=$1
mount -t proc proc "$r/proc"
mount -t tmpfs -o mode=755 dev "$r/dev"
for n in null zero full random urandom tty; do
    touch "$r/dev/$n" && mount --bind "/dev/$n" "$r/dev/$n"
done
mkdir "$r/dev/shm" "$r/dev/pts" && mount -t tmpfs -o mode=1777 shm "$r/dev/shm"
ln -s /proc/self/fd "$r/dev/fd"
ln -s /proc/self/fd/0 "$r/dev/stdin"
ln -s /proc/self/fd/1 "$r/dev/stdout"
ln -s /proc/self/fd/2 "$r/dev/stderr"
mount -t tmpfs -o mode=1777 tmp "$r/tmp"
mount --bind "$2" "$r/var/cache/apt/archives"
exec chroot "$r" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    bash -c "cd /root/kelvra && ./demo.sh && echo \"== ./demo.sh record\" && ./demo.sh record"
'
unshare --mount --pid --fork --kill-child --propagation private \
    bash -c "$inner" fresh_root "$root" "$cache/debs" </dev/null >"$E2E_TMP/demo.log" 2>&1
status=$?
ran=$SECONDS
keep() {
    mkdir -p "$E2E_ARTIFACTS"
    cp "$E2E_TMP/demo.log" "$root"/root/kelvra/out/*.log "$root"/root/kelvra/out/demo.* \
        "$E2E_ARTIFACTS/" 2>/dev/null
    echo "demo.sh's output and files kept in $E2E_ARTIFACTS; its last lines:" >&2
    tail -n 20 "$E2E_TMP/demo.log" >&2
}
[ "$status" -eq 0 ] || { keep; e2e_fail "./demo.sh or ./demo.sh record ended with status $status"; }

# The screenshot: 640x480, only black and the cube's face colours, with at
# least two faces showing over a plausible share of the window.
png=$root/root/kelvra/out/demo.png
[ -s "$png" ] || { keep; e2e_fail "no out/demo.png"; }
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
    keep
    e2e_fail "out/demo.png does not show the cube: $black black pixels, $faces faces, $others pixels of other colours"
fi

# The music: about 40 s of sound that is not silence.
wav=$root/root/kelvra/out/demo.wav
[ -s "$wav" ] || { keep; e2e_fail "no out/demo.wav"; }
sox "$wav" -n stat 2>"$E2E_TMP/stat" || { keep; e2e_fail "sox cannot read out/demo.wav"; }
length=$(awk '/^Length/ { print int($3) }' "$E2E_TMP/stat")
rms=$(awk '/^RMS +amplitude/ { print $3 }' "$E2E_TMP/stat")
[ "${length:-0}" -ge 30 ] || { keep; e2e_fail "out/demo.wav lasts ${length:-?} s"; }
awk -v r="${rms:-0}" 'BEGIN { exit !(r > 0.01) }' || { keep; e2e_fail "out/demo.wav is silent (RMS $rms)"; }

# The recording: H.264 and AAC, 640x480, the whole run.
mp4=$root/root/kelvra/out/demo.mp4
[ -s "$mp4" ] || { keep; e2e_fail "no out/demo.mp4"; }
streams=$(ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 "$mp4" | sort |
    tr '\n' ' ')
e2e_expect_eq "out/demo.mp4: streams" "aac h264,640,480 " "$streams"
duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$mp4")
awk -v d="${duration:-0}" 'BEGIN { exit !(d >= 40.9 && d <= 41.1) }' ||
    { keep; e2e_fail "out/demo.mp4 lasts ${duration:-?} s"; }

echo "demo_fresh_root: $((ran - start)) s in all: base root $((based - start)) s," \
    "demo.sh and demo.sh record $((ran - based)) s; picture $faces faces; music ${length} s," \
    "RMS $rms; recording $duration s"
e2e_pass
