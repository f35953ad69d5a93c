#!/usr/bin/env bash
# Every way a recording is stopped leaves no file, not even a hidden one, and
# an old FILE as it was: Ctrl-C (SIGINT to the whole pipeline) and SIGTERM
# on `demo_record FILE 2>&1 | tee log`, status 1 (never 141 from the dead
# pipe); SIGKILL; a signal while the file's index is written. A reader of
# stderr that has gone does not turn a success into a failure nor a
# failure into a leftover file. Where the file system has no unnamed files
# (no_tmpfile), a hidden name holds the recording: a SIGKILL leaves it only
# if the recorder's guard process is killed too, and the next run removes
# it. SIGKILL at the step that names the recording (strace's injection)
# leaves nothing either.
. "$SRC/tests/e2e/lib.sh"
. "$SRC/tests/record/common.sh"
e2e_init record_e2e_signals
record_need_ffmpeg
for so in signal_in_finish no_tmpfile; do
    [ -f "$OUT/$so.so" ] || e2e_fail "no $OUT/$so.so"
done
shim=$(e2e_preload_path "$OUT/signal_in_finish.so") || e2e_fail "cannot preload the shim"
no_tmpfile=$(e2e_preload_path "$OUT/no_tmpfile.so") || e2e_fail "cannot preload the shim"

# The pipeline of the shell user: the status of demo_record into status.txt.
cat >"$E2E_TMP/pipeline.sh" <<'EOS'
{ "$1" "$2"; echo $? >status.txt; } 2>&1 | tee log.txt >/dev/null
EOS

# expect_nothing_left CASE: only what the case made itself, and the old
# demo.mp4.
expect_nothing_left() {
    e2e_expect_eq "$1: files left" "${2:-demo.mp4 test.xm}" "$(ls -A | xargs)"
    e2e_expect_eq "$1: the old file" old "$(cat demo.mp4)"
}

for sig in INT TERM; do
    dir=$(e2e_music_dir "pipeline_$sig") && cd "$dir" || e2e_fail "no dir"
    echo old >demo.mp4
    # In a group of its own, as a terminal's job, and with SIGINT back to
    # its default (a script's background jobs ignore it), so that tee dies of
    # it as at a terminal.
    setsid env --default-signal=INT bash "$E2E_TMP/pipeline.sh" "$OUT/demo_record" demo.mp4 &
    group=$!
    for ((i = 0; i < 100; i++)); do
        pid=$(pgrep -g "$group" -x demo_record) && break
        sleep 0.05
    done
    [ -n "$pid" ] || e2e_fail "$sig: demo_record did not start"
    record_wait_writing "$pid" || e2e_fail "$sig: demo_record is not writing"
    if [ "$sig" = INT ]; then
        kill -INT -- "-$group" # what Ctrl-C does: the whole pipeline
    else
        pkill -TERM -g "$group" -x tee # the reader goes first
        kill -TERM "$pid"
    fi
    wait "$group"
    e2e_expect_eq "$sig: status of demo_record" 1 "$(cat status.txt 2>/dev/null)"
    rm -f status.txt log.txt
    expect_nothing_left "$sig"
    echo "ok: SIG$sig on a pipeline"
done

dir=$(e2e_music_dir kill) && cd "$dir" || e2e_fail "no dir"
echo old >demo.mp4
"$OUT/demo_record" demo.mp4 2>/dev/null &
pid=$!
record_wait_writing "$pid" || e2e_fail "KILL: demo_record is not writing"
kill -KILL "$pid"
wait "$pid"
expect_nothing_left KILL
echo "ok: SIGKILL"

# Whatever the signal, while the index is written, it interrupts.
for sig in INT TERM HUP; do
    dir=$(e2e_music_dir "finish_$sig") && cd "$dir" || e2e_fail "no dir"
    echo old >demo.mp4
    num=$(kill -l "$sig")
    KELVRA_FINISH_SIGNAL=$num LD_PRELOAD=$shim timeout 300 "$OUT/demo_record" --fps 2 demo.mp4 \
        2>"$E2E_TMP/err.txt"
    e2e_expect_eq "$sig in the finish: status" 1 "$?"
    grep -q interrupted "$E2E_TMP/err.txt" || e2e_fail "$sig in the finish: $(cat "$E2E_TMP/err.txt")"
    expect_nothing_left "$sig in the finish"
    echo "ok: SIG$sig in the finish"
done

# Stderr's reader gone before the first line: a success stays one, a
# failure leaves nothing.
n=0
for row in "0|--fps 2 new.webm" "1|--fps 2 missing/new.webm" "1|--fps 2 new.avi" "2|--fps 0 new.webm"; do
    IFS='|' read -r want args <<<"$row"
    n=$((n + 1))
    dir=$(e2e_music_dir "dead_reader_$n") && cd "$dir" || e2e_fail "no dir"
    echo old >demo.mp4
    # shellcheck disable=SC2086
    timeout 300 "$OUT/demo_record" $args 2>&1 | true
    e2e_expect_eq "'$args' with a dead reader: status" "$want" "${PIPESTATUS[0]}"
    if [ "$want" = 0 ]; then
        expect_nothing_left "'$args' with a dead reader" "demo.mp4 new.webm test.xm"
        e2e_expect_eq "'$args': the recording" "vp9 opus" "$(ffprobe -v error \
            -show_entries stream=codec_name -of default=nw=1:nk=1 new.webm | xargs)"
    else
        expect_nothing_left "'$args' with a dead reader"
    fi
done
echo "ok: a dead reader of stderr"

dir=$(e2e_music_dir named) && cd "$dir" || e2e_fail "no dir"
echo old >demo.mp4
LD_PRELOAD=$no_tmpfile timeout 300 "$OUT/demo_record" --fps 2 new.mkv 2>"$E2E_TMP/err.txt" ||
    e2e_fail "named: $(cat "$E2E_TMP/err.txt")"
expect_nothing_left "named" "demo.mp4 new.mkv test.xm"
rm new.mkv
# wait_hidden_gone: up to 5 s for the guard to remove a dead run's name.
wait_hidden_gone() {
    for ((i = 0; i < 100; i++)); do
        ls -A | grep -q '^\.demo_record\.' || return 0
        sleep 0.05
    done
}

for sig in TERM KILL KILL_WITH_GUARD; do
    LD_PRELOAD=$no_tmpfile "$OUT/demo_record" demo.mp4 2>/dev/null &
    pid=$!
    for ((i = 0; i < 200; i++)); do
        ls -A | grep -q "^\.demo_record\.$pid\." && break
        sleep 0.05
    done
    e2e_expect_eq "named: the hidden name" ".demo_record.$pid." "$(ls -A | grep -o '^\.demo_record\.[0-9]*\.')"
    if [ "$sig" = KILL_WITH_GUARD ]; then
        guard=$(pgrep -P "$pid") || e2e_fail "named: no guard process"
        kill -KILL "$guard"
        sig=KILL
    fi
    kill "-$sig" "$pid"
    wait "$pid"
    [ -n "${guard:-}" ] && break
    wait_hidden_gone
    expect_nothing_left "named, SIG$sig"
done
# SIGKILL's leftover where the guard died too, once a minute old, goes with
# the next run; one of a live process stays.
stale=$(ls -A | grep '^\.demo_record\.') ||
    e2e_fail "named: SIGKILL with the guard left nothing to remove"
touch -d '-2 minutes' "$stale"
touch -d '-2 minutes' ".demo_record.$$.live"
LD_PRELOAD=$no_tmpfile timeout 300 "$OUT/demo_record" --fps 2 new.mkv 2>"$E2E_TMP/err.txt" ||
    e2e_fail "named: $(cat "$E2E_TMP/err.txt")"
expect_nothing_left "named, after SIGKILL and a new run" ".demo_record.$$.live demo.mp4 new.mkv test.xm"
echo "ok: named partial files"

# SIGKILL in the system call that names the recording: [shim] FILE CALL,
# the status, the files then. A new FILE is named by linkat alone, so a kill
# at rename never comes.
e2e_need strace
while read -r shim file call want files; do
    dir=$(e2e_music_dir "naming_${shim}_${file}_$call") && cd "$dir" || e2e_fail "no dir"
    echo old >demo.mp4
    preload=()
    [ "$shim" = no_tmpfile ] && preload=(-E "LD_PRELOAD=$no_tmpfile")
    # LeakSanitizer cannot run under a tracer (sanitized builds).
    ASAN_OPTIONS=$ASAN_OPTIONS:detect_leaks=0 timeout 300 strace -o "$E2E_TMP/strace.txt" \
        "${preload[@]}" -e "trace=$call" \
        -e "inject=$call:signal=SIGKILL" "$OUT/demo_record" --fps 2 "$file" 2>"$E2E_TMP/err.txt"
    status=$?
    what="SIGKILL at $call ($shim, $file)"
    e2e_expect_eq "$what: status ($(cat "$E2E_TMP/err.txt"))" "$want" "$status"
    wait_hidden_gone
    expect_nothing_left "$what" "${files//,/ }"
done <<'CASES'
tmpfile demo.mp4 rename 137 demo.mp4,test.xm
tmpfile new.mp4 linkat 137 demo.mp4,test.xm
tmpfile new.mp4 rename 0 demo.mp4,new.mp4,test.xm
no_tmpfile demo.mp4 rename 137 demo.mp4,test.xm
no_tmpfile new.mp4 rename 137 demo.mp4,test.xm
CASES
echo "ok: SIGKILL while the recording is named"
e2e_pass
