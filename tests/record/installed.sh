#!/usr/bin/env bash
# An installed copy (cmake --install of a build configured with the
# recorder) has demo_record in bin/ with the programs, and it runs as the
# README says: from the data directory that holds test.xm, by name with the
# install's bin/ on PATH or by its full path, FILE anywhere.
. "$SRC/tests/e2e/lib.sh"
. "$SRC/tests/record/common.sh"
e2e_init record_e2e_installed
record_need_ffmpeg
prefix=$E2E_TMP/prefix
cmake --install "$OUT" --prefix "$prefix" >"$E2E_TMP/install.log" 2>&1 || {
    cat "$E2E_TMP/install.log" >&2
    e2e_fail "cmake --install failed"
}
[ -x "$prefix/bin/demo_record" ] || e2e_fail "not installed: bin/demo_record"
cd "$prefix/share/kelvra" || e2e_fail "no data directory"
PATH=$prefix/bin:$PATH timeout 300 demo_record --fps 1 "$E2E_TMP/by-name.mkv" 2>"$E2E_TMP/err" ||
    e2e_fail "by name: $(cat "$E2E_TMP/err")"
timeout 300 "$prefix/bin/demo_record" --fps 1 "$E2E_TMP/by-path.mkv" 2>"$E2E_TMP/err" ||
    e2e_fail "by its full path: $(cat "$E2E_TMP/err")"
for f in by-name by-path; do
    e2e_expect_eq "$f.mkv: frames" 41 "$(ffprobe -v error -count_frames -select_streams v:0 \
        -show_entries stream=nb_read_frames -of default=nw=1:nk=1 "$E2E_TMP/$f.mkv")"
done
e2e_pass
