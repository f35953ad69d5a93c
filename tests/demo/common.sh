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

