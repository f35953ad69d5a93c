# What the demo's end-to-end tests share: the expected lines and a run of
# demo_windowed in a directory of the test's own.

DEMO_BANNER="Kelvra, by Brasko <brasko@kelvra.example.org>"
DEMO_STATS_RE='^([0-9]+) frames in ([0-9]+\.[0-9]{2}) seconds \(([0-9]+\.[0-9]{2}) fps\)$'

# Sanitized builds: libfaketime and the clock shim are preloaded ahead of the
# sanitizer runtime, and X and SDL keep allocations until exit.
export ASAN_OPTIONS=${ASAN_OPTIONS:-verify_asan_link_order=0:detect_leaks=0}
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}

# demo_expect_stats FILE: the fourth line is a statistics line; sets
# DEMO_FRAMES, DEMO_SECONDS and DEMO_RATE.
demo_expect_stats() {
    local line
    line=$(sed -n 4p "$1")
    [[ $line =~ $DEMO_STATS_RE ]] || e2e_fail "not a statistics line: '$line'"
    DEMO_FRAMES=${BASH_REMATCH[1]}
    DEMO_SECONDS=${BASH_REMATCH[2]}
    DEMO_RATE=${BASH_REMATCH[3]}
}

# demo_expect_full_run PROGRAM DIR SECONDS: a whole run of PROGRAM (in $OUT)
# in DIR, the clock sped up twenty times and cut off after SECONDS, is
# clean: status 0, nothing on standard error, "Foo" and a statistics line
# with frames shown.
demo_expect_full_run() {
    (cd "$2" && timeout "$3" faketime -f '+0 x20' "$OUT/$1" >out.txt 2>err.txt)
    e2e_expect_eq "full run: exit status" 0 "$?"
    e2e_expect_file_eq "full run: standard error" "" "$2/err.txt"
    e2e_expect_eq "full run: line 3" Foo "$(sed -n 3p "$2/out.txt")"
    demo_expect_stats "$2/out.txt"
    [ "$DEMO_FRAMES" -gt 0 ] || e2e_fail "full run: no frames shown"
}

# demo_pinned_start PROGRAM DIR READING SHIM: runs PROGRAM (in $OUT) in DIR
# with its clock pinned at READING by the preloaded SHIM, standard output
# through a pipe into DIR/out.txt, standard error in DIR/err.txt and the
# status in DIR/status.txt; sets DEMO_PIPELINE, DEMO_WIN (its window), and
# DEMO_PID from the window's _NET_WM_PID (which must be the program's).
demo_pinned_start() {
    local program=$1 dir=$2 pid
    rm -f "$dir/status.txt"
    (
        cd "$dir" || exit
        KELVRA_CLOCK_READING=$3 LD_PRELOAD=$4 timeout 30 "$OUT/$program" 2>err.txt
        echo $? >status.txt
    ) | cat >"$dir/out.txt" &
    DEMO_PIPELINE=$!
    DEMO_WIN=$(e2e_wait_window Kelvra) || e2e_fail "no window: $(cat "$dir/err.txt")"
    pid=$(xprop -id "$DEMO_WIN" _NET_WM_PID | sed -n 's/^_NET_WM_PID(CARDINAL) = \([0-9]*\)$/\1/p')
    [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$(readlink -f "$OUT/$program")" ] ||
        e2e_fail "_NET_WM_PID '$pid' is not $program's"
    DEMO_PID=$pid
}

# demo_expect_quit_ending WHAT DIR: the run of demo_pinned_start ended as on
# Escape: status 1, the hook's line alone on standard error, what was printed
# still through the pipe, no segment of the program's left.
demo_expect_quit_ending() {
    local dir=$2 i
    for ((i = 0; i < 500; i++)); do
        [ -s "$dir/status.txt" ] && break
        sleep 0.02
    done
    wait "$DEMO_PIPELINE"
    e2e_expect_eq "$1: exit status" 1 "$(cat "$dir/status.txt" 2>/dev/null)"
    e2e_expect_file_eq "$1: standard error" "ptc_cleanup_callback()"$'\n' "$dir/err.txt"
    e2e_expect_file_eq "$1: standard output" "$DEMO_BANNER"$'\n'"Set up, starting demo"$'\n' \
        "$dir/out.txt"
    e2e_no_shm_left "$DEMO_PID" || e2e_fail "$1: shared memory left"
}

# demo_expect_identity WINDOW PROGRAM: the names, the class, the process's
# machine, the close protocol and the icon of PROGRAM's window.
demo_expect_identity() {
    local props
    props=$(xprop -id "$1")
    grep -qxF 'WM_NAME(STRING) = "Kelvra"' <<<"$props" || e2e_fail "no Latin-1 name: $props"
    grep -qxF '_NET_WM_NAME(UTF8_STRING) = "Kelvra"' <<<"$props" || e2e_fail "no UTF-8 name: $props"
    grep -qxF "WM_CLASS(STRING) = \"$2\", \"Kelvra\"" <<<"$props" ||
        e2e_fail "no class: $props"
    grep -qxF "WM_CLIENT_MACHINE(STRING) = \"$(uname -n)\"" <<<"$props" ||
        e2e_fail "no client machine: $props"
    grep -qF 'WM_PROTOCOLS(ATOM): protocols  WM_DELETE_WINDOW' <<<"$props" ||
        e2e_fail "no WM_DELETE_WINDOW: $props"
    # The icon at the sizes task bars show: the build's up to 64x64.
    e2e_expect_eq "_NET_WM_ICON's sizes" "16 24 32 48 64" \
        "$(xprop -id "$1" _NET_WM_ICON | sed -n 's/.*Icon (\([0-9]*\) x \1):$/\1/p' | xargs)"
}

# demo_other_module FROM OUT: OUT becomes another tune, the module FROM at
# another tempo (its default BPM, a 16-bit little-endian word at byte 78 of
# the XM header), readable by anyone.
demo_other_module() {
    cp "$1" "$2" && printf '\xa0\x00' | dd of="$2" bs=1 seek=78 conv=notrunc status=none &&
        chmod 644 "$2"
}

# demo_expect_played RAW REFERENCE BYTES: the sound output RAW (SDL's disk
# driver's file) holds the first BYTES of REFERENCE (module_decode's), after
# the silence the output plays from its open until the song starts (whole
# buffers of 1024 frames).
demo_expect_played() {
    local skip=0
    while [ "$skip" -lt "$3" ] && cmp -s -n 4096 -i "$skip:0" "$1" /dev/zero; do
        skip=$((skip + 4096))
    done
    [ "$(stat -c %s "$1")" -ge $((skip + $3)) ] || e2e_fail "less than $3 bytes of sound played"
    cmp -n "$3" -i "0:$skip" "$2" "$1" >&2 ||
        e2e_fail "the sound played (after $skip bytes of silence) is not $(basename "$2")'s"
}

# demo_cpu_ticks PID: the process's user and system time so far, in clock
# ticks.
demo_cpu_ticks() {
    awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null
}

# demo_expect_paced PROGRAM DIR: a whole run of PROGRAM in DIR, the clock sped
# up ten times, shows the display's rate: between 20 and 75 frames a second
# of real time (one a refresh at 60 Hz; unpaced it is thousands).
demo_expect_paced() {
    local start end rate
    start=$(date +%s%N)
    (cd "$2" && timeout 60 faketime -f '+0 x10' "$OUT/$1" >out.txt 2>err.txt)
    e2e_expect_eq "paced run: exit status" 0 "$?"
    end=$(date +%s%N)
    demo_expect_stats "$2/out.txt"
    rate=$((DEMO_FRAMES * 1000000000 / (end - start)))
    echo "paced run: $DEMO_FRAMES frames in $(((end - start) / 1000000)) ms: $rate a second"
    [ "$rate" -ge 20 ] && [ "$rate" -le 75 ] || e2e_fail "paced run: $rate frames a second"
}

# demo_expect_idle PID SERVER_PID: over three seconds of a running program,
# the program and the server each use at most 40% of a core (unpaced, each
# takes most of one).
demo_expect_idle() {
    local t p0 s0 p1 s1 prog server
    t=$(getconf CLK_TCK)
    p0=$(demo_cpu_ticks "$1") && s0=$(demo_cpu_ticks "$2") || e2e_fail "no process $1 or $2"
    sleep 3
    p1=$(demo_cpu_ticks "$1") && s1=$(demo_cpu_ticks "$2") || e2e_fail "process $1 or $2 gone"
    prog=$(((p1 - p0) * 100 / (3 * t)))
    server=$(((s1 - s0) * 100 / (3 * t)))
    echo "CPU over 3 s: program $prog%, server $server% of a core"
    [ "$prog" -le 40 ] && [ "$server" -le 40 ] ||
        e2e_fail "not paced: program $prog%, server $server% of a core"
}
