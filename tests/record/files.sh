#!/usr/bin/env bash
# Where the recording goes: a name of 255 bytes records; replacing keeps the
# old file's permission bits (and owner, as root), while its other hard
# links keep the old data; a symbolic link is written through to its target
# (relative to the link's directory, dangling or not); a directory or other
# non-regular FILE, or links that go round, are refused within a second,
# before any frame; a newline in FILE stays inside the one line that names
# it; where rename cannot replace a file, the old one is removed first.
. "$SRC/tests/e2e/lib.sh"
. "$SRC/tests/record/common.sh"
e2e_init record_e2e_files
record_need_ffmpeg
dir=$(e2e_music_dir run)
cd "$dir" || e2e_fail "no run dir"

# record FILE: a quick recording of FILE that must succeed, with one line.
record() {
    timeout 300 "$OUT/demo_record" --fps 1 "$1" 2>"$E2E_TMP/err.txt" ||
        e2e_fail "$(printf '%q' "$1"): status $?: $(cat "$E2E_TMP/err.txt")"
    e2e_expect_eq "$(printf '%q' "$1"): lines on stderr" 1 "$(wc -l <"$E2E_TMP/err.txt")"
}
# is_recording FILE: FILE holds a recording.
is_recording() {
    local got
    got=$(ffprobe -v error -show_entries stream=codec_name -of default=nw=1:nk=1 "$1" | xargs)
    e2e_expect_eq "$(printf '%q' "$1"): streams" "h264 aac" "$got"
}

long=$(printf 'n%.0s' $(seq 251)).mkv
e2e_expect_eq "the long name's length" 255 "${#long}"
record "$long"
is_recording "$long"
echo "ok: a 255-byte name"

echo old >private.mkv
chmod 0600 private.mkv
echo old >shared.mkv
chmod 0664 shared.mkv
ln shared.mkv other-link.mkv
for f in private.mkv shared.mkv; do record "$f" && is_recording "$f"; done
e2e_expect_eq "mode of a replaced 0600 file" 600 "$(stat -c %a private.mkv)"
e2e_expect_eq "mode of a replaced 0664 file" 664 "$(stat -c %a shared.mkv)"
e2e_expect_eq "the other hard link" old "$(cat other-link.mkv)"
(umask 027 && record new.mkv)
e2e_expect_eq "mode of a new file under umask 027" 640 "$(stat -c %a new.mkv)"
if [ "$(id -u)" = 0 ]; then
    echo old >owned.mkv
    chown nobody:nogroup owned.mkv && chmod 0640 owned.mkv || e2e_fail "cannot chown"
    record owned.mkv
    e2e_expect_eq "owner and mode of a replaced file" "nobody nogroup 640" \
        "$(stat -c '%U %G %a' owned.mkv)"
    # Where the owner cannot be kept, the file is kept with the mode, less
    # set-user-id and set-group-id: they would give another user's rights.
    [ -f "$OUT/no_chown.so" ] || e2e_fail "no $OUT/no_chown.so"
    no_chown=$(e2e_preload_path "$OUT/no_chown.so") || e2e_fail "cannot preload the shim"
    echo old >setuid.mkv
    chown nobody:nogroup setuid.mkv && chmod 06755 setuid.mkv || e2e_fail "cannot chown"
    LD_PRELOAD=$no_chown record setuid.mkv
    is_recording setuid.mkv
    e2e_expect_eq "owner and mode where no owner can be kept" "root root 755" \
        "$(stat -c '%U %G %a' setuid.mkv)"
    echo "ok: owner kept, or its rights dropped"
else
    echo "not root: the owner is not checked"
fi
echo "ok: modes"

# A file system that cannot rename onto a file: the old one goes first, and
# no hidden name stays.
[ -f "$OUT/no_replace.so" ] || e2e_fail "no $OUT/no_replace.so"
no_replace=$(e2e_preload_path "$OUT/no_replace.so") || e2e_fail "cannot preload the shim"
echo old >unreplaceable.mkv
LD_PRELOAD=$no_replace record unreplaceable.mkv
is_recording unreplaceable.mkv
e2e_expect_eq "hidden names left" "" "$(ls -A | grep '^\.demo_record\.')"
echo "ok: replaced where rename cannot replace"

mkdir -p real links
echo old >real/target.mkv
ln -s ../real/target.mkv links/relative.mkv
ln -s "$PWD/real/absolute.mkv" links/dangling.mkv
ln -s relative.mkv links/chain.mkv
record links/relative.mkv
is_recording real/target.mkv
record links/dangling.mkv
is_recording real/absolute.mkv
rm real/target.mkv
record links/chain.mkv
is_recording real/target.mkv
for l in relative dangling chain; do
    [ -L "links/$l.mkv" ] || e2e_fail "links/$l.mkv is no longer a symbolic link"
done
e2e_expect_eq "files beside the links" "chain.mkv dangling.mkv relative.mkv" "$(ls -A links | xargs)"
e2e_expect_eq "files beside the targets" "absolute.mkv target.mkv" "$(ls -A real | xargs)"
echo "ok: symbolic links"

# Refused at once: status 1, one line, within a second (the whole run takes
# far longer), nothing changed.
mkdir dir.mp4 && echo old >dir.mp4/keep
ln -s dir.mp4 link-to-dir.mp4
mkfifo fifo.mp4
ln -s loop2.mp4 loop1.mp4 && ln -s loop1.mp4 loop2.mp4
ln -s looped looped
# FILE, the reason after "cannot write FILE: "
while read -r f why; do
    start=$(date +%s%N)
    timeout 300 "$OUT/demo_record" "$f" 2>"$E2E_TMP/err.txt"
    status=$?
    ms=$((($(date +%s%N) - start) / 1000000))
    e2e_expect_eq "$f: status ($(cat "$E2E_TMP/err.txt"))" 1 "$status"
    e2e_expect_eq "$f: the message" "demo_record: cannot write $f: $why" "$(cat "$E2E_TMP/err.txt")"
    ((ms < 1000)) || e2e_fail "$f: refused after $ms ms"
done <<'CASES'
dir.mp4 Is a directory
link-to-dir.mp4 Is a directory
fifo.mp4 not a regular file
loop1.mp4 Too many levels of symbolic links
looped/new.mp4 Too many levels of symbolic links
CASES
e2e_expect_eq "the directory" old "$(cat dir.mp4/keep)"
[ -p fifo.mp4 ] || e2e_fail "the fifo is gone"
for l in loop1.mp4 loop2.mp4 looped; do
    [ -L "$l" ] || e2e_fail "$l is no longer a symbolic link"
done
echo "ok: a directory, a fifo or a loop of links refused"

# A newline in FILE: escaped in the one line.
record $'two\nlines.mkv'
is_recording $'two\nlines.mkv'
grep -qF 'two\nlines.mkv' "$E2E_TMP/err.txt" || e2e_fail "not escaped: $(cat "$E2E_TMP/err.txt")"
timeout 300 "$OUT/demo_record" $'missing/two\nlines.mkv' 2>"$E2E_TMP/err.txt"
e2e_expect_eq "a failure naming a newline: status" 1 "$?"
e2e_expect_eq "a failure naming a newline: lines" 1 "$(wc -l <"$E2E_TMP/err.txt")"
echo "ok: a newline in FILE"
e2e_expect_eq "hidden files left" "" "$(ls -A | grep '^\.' | xargs)"
e2e_pass
