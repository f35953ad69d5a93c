#!/usr/bin/env bash
# A file system without permission bits or unnamed files: FAT through
# Debian's fusefat, on an image made by mkfs.vfat. A new FILE and a replaced
# one are recorded whole (the modes are what FAT gives: fchmod answers
# ENOSYS there); a SIGKILL leaves no hidden name behind. Mounting needs root
# and /dev/fuse.
. "$SRC/tests/e2e/lib.sh"
. "$SRC/tests/record/common.sh"
e2e_init record_e2e_fat
record_need_ffmpeg
[ "$(id -u)" -eq 0 ] || e2e_skip "mounting the FAT image needs root"
[ -c /dev/fuse ] || e2e_skip "no /dev/fuse (FUSE is not available here)"
e2e_need fusefat mkfs.vfat

image=$E2E_TMP/fat.img
mnt=$E2E_TMP/mnt
mkdir "$mnt" && truncate -s 64M "$image" && mkfs.vfat "$image" >/dev/null ||
    e2e_fail "cannot make the FAT image"
# In the foreground, so that its PID is the one to stop; unmounted first.
fusefat -f -o rw+ "$image" "$mnt" >"$E2E_TMP/fusefat.log" 2>&1 &
fuse_pid=$!
e2e_on_exit "umount '$mnt' 2>/dev/null; kill $fuse_pid 2>/dev/null; wait $fuse_pid 2>/dev/null"
for ((i = 0; i < 100; i++)); do
    grep -q " $mnt fuse" /proc/mounts && break
    sleep 0.05
done
grep -q " $mnt fuse" /proc/mounts || e2e_fail "fusefat did not mount: $(cat "$E2E_TMP/fusefat.log")"
cp "$OUT/test.xm" "$mnt/" && cd "$mnt" || e2e_fail "cannot copy test.xm onto FAT"

echo old >old.mkv
for f in new.mkv old.mkv; do
    timeout 300 "$OUT/demo_record" --fps 2 "$f" 2>"$E2E_TMP/err.txt" ||
        e2e_fail "$f on FAT: status $?: $(cat "$E2E_TMP/err.txt")"
    e2e_expect_eq "$f on FAT: lines on stderr" 1 "$(wc -l <"$E2E_TMP/err.txt")"
    e2e_expect_eq "$f on FAT: streams" "h264 aac" \
        "$(ffprobe -v error -show_entries stream=codec_name -of default=nw=1:nk=1 "$f" | xargs)"
    e2e_expect_eq "$f on FAT: frames" 82 "$(ffprobe -v error -count_frames -select_streams v:0 \
        -show_entries stream=nb_read_frames -of default=nw=1:nk=1 "$f")"
done
echo "ok: a new and a replaced file recorded on FAT"

"$OUT/demo_record" old.mkv 2>/dev/null &
pid=$!
for ((i = 0; i < 200; i++)); do
    ls -A | grep -q "^\.demo_record\.$pid\." && break
    sleep 0.05
done
ls -A | grep -q "^\.demo_record\.$pid\." || e2e_fail "SIGKILL on FAT: no hidden name while recording"
kill -KILL "$pid"
wait "$pid"
for ((i = 0; i < 100; i++)); do
    ls -A | grep -q '^\.demo_record\.' || break
    sleep 0.05
done
e2e_expect_eq "SIGKILL on FAT: files left" "new.mkv old.mkv test.xm" "$(ls -A | xargs)"
echo "ok: SIGKILL on FAT leaves no hidden name"
cd "$E2E_TMP" || e2e_fail "cannot leave the mount"
e2e_pass
