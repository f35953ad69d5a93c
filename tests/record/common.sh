# What the recorder's tests share: a run of demo_record in a directory of the
# test's own, and reading the file back with ffprobe and ffmpeg.

# Sanitized builds: the shims and libfaketime are preloaded ahead of the
# sanitizer runtime.
export ASAN_OPTIONS=${ASAN_OPTIONS:-verify_asan_link_order=0}

# The run's length in whole seconds: the demo shows every reading below it.
RECORD_SECONDS=41

record_need_ffmpeg() {
    command -v ffprobe >/dev/null && command -v ffmpeg >/dev/null ||
        e2e_skip "needs ffmpeg and ffprobe (Debian's ffmpeg)"
    [ -x "$OUT/demo_record" ] || e2e_fail "no $OUT/demo_record (configure with -DKELVRA_RECORD=ON)"
}

# record_wait_writing PID: waits up to 10 s until PID (or its child: a
# timeout around demo_record) writes its recording, an unnamed file.
record_wait_writing() {
    local i p
    for ((i = 0; i < 200; i++)); do
        for p in "$1" $(pgrep -P "$1"); do
            ls -l "/proc/$p/fd" 2>/dev/null | grep -q '/#[0-9]* (deleted)$' && return 0
        done
        sleep 0.05
    done
    return 1
}

# record_probe FILE STREAM ENTRIES: prints ffprobe's values (one a line) of
# the first stream of a kind (v or a).
record_probe() {
    ffprobe -v error -select_streams "$2:0" -show_entries "stream=$3" -of default=nw=1:nk=1 "$1"
}

# record_reading K FPS: frame K's clock reading in seconds, as the demo's
# clock gives it (whole microseconds), for cube_frame.
record_reading() {
    printf '%d.%06d' $(($1 / $2)) $(($1 % $2 * 1000000 / $2))
}

# record_frames FILE DIR K...: decodes frames K... of FILE into DIR/K.ppm.
record_frames() {
    local file=$1 dir=$2 select= k
    shift 2
    for k in "$@"; do select+="${select:++}eq(n\\,$k)"; done
    ffmpeg -v error -i "$file" -map 0:v:0 -vf "select=$select" -fps_mode passthrough \
        -pix_fmt rgb24 "$dir/frame-%d.ppm" || return 1
    local i=1
    for k in "$@"; do
        mv "$dir/frame-$i.ppm" "$dir/$k.ppm" || return 1
        i=$((i + 1))
    done
}

# record_sound FILE RAW: decodes FILE's sound into RAW (s16le stereo at the
# stream's own rate).
record_sound() {
    ffmpeg -v error -i "$1" -map 0:a:0 -f s16le -ac 2 "$2"
}

# record_lag REFERENCE FILE: prints by how many samples FILE's music lags
# REFERENCE's (negative: it leads), from -1100 to 1100 at 44.1 kHz: the lag
# that matches 2000 samples from 0.1 s on best. Decoding skips each file's
# signalled priming, as players do.
record_lag() {
    local f
    for f in "$1" "$2"; do
        ffmpeg -v error -i "$f" -map 0:a:0 -ac 1 -ar 44100 -t 0.2 -f s16le - |
            od -An -v -t d2 -w2 >"$E2E_TMP/lag.$(basename "$f").txt" || return 1
    done
    awk 'NR == FNR { a[FNR - 1] = $1; next } { b[FNR - 1] = $1 }
        END {
            best = -1
            for (lag = -1100; lag <= 1100; lag++) {
                e = 0
                for (i = 4410; i < 6410; i++) { d = a[i] - b[i + lag]; e += d * d }
                if (best < 0 || e < best) { best = e; at = lag }
            }
            print at
        }' "$E2E_TMP/lag.$(basename "$1").txt" "$E2E_TMP/lag.$(basename "$2").txt"
}

# record_boxes FILE: the types of an MP4 file's top-level boxes, in order.
record_boxes() {
    local size off=0 n type
    size=$(stat -c %s "$1") || return 1
    while ((off + 8 <= size)); do
        n=$(od -An -v -t u1 -j "$off" -N 16 "$1" | xargs)
        read -r -a b <<<"$n"
        type=$(printf "\\x%02x" "${b[@]:4:4}")
        printf "$type\n"
        n=$(((b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3]))
        # 1: a 64-bit size follows; 0: the box runs to the end.
        ((n == 1)) && n=$(((b[8] << 56) | (b[9] << 48) | (b[10] << 40) | (b[11] << 32))) &&
            n=$((n | (b[12] << 24) | (b[13] << 16) | (b[14] << 8) | b[15]))
        ((n == 0)) && break
        ((n < 8)) && return 1
        off=$((off + n))
    done
}

# record_expect_played MODULE SOUND: SOUND (s16le stereo at 44.1 kHz, a
# whole run) is what the sound layer plays of MODULE, through SDL's disk
# driver, 41 s in moments under faketime: sample for sample from the first
# non-zero sample frame of each on (SDL writes silence until playback
# starts), or silence in both. It plays 60 fake seconds: on a loaded
# machine (sanitized, many tests at once) the driver writes as little as 80%
# of the sped-up time.
record_expect_played() {
    local played=$E2E_TMP/played.raw bytes=$((RECORD_SECONDS * 44100 * 4)) f skip
    rm -f "$played"
    SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$played timeout 60 \
        faketime -f '+0 x32' "$OUT/sound_play" "$1" 60 || e2e_fail "sound_play $1 failed"
    for f in "$played" "$2"; do
        skip=$(od -An -v -t x4 -w4 "$f" | awk '$1 != "00000000" { print NR - 1; exit }')
        if [ -z "$skip" ]; then
            : >"$f.cut"
        else
            tail -c +$((skip * 4 + 1)) "$f" | head -c "$bytes" >"$f.cut"
        fi
    done
    if [ -s "$played.cut" ] && [ -s "$2.cut" ]; then
        e2e_expect_eq "$1: bytes played" "$bytes" "$(stat -c %s "$played.cut")"
        cmp -n "$(stat -c %s "$2.cut")" "$played.cut" "$2.cut" ||
            e2e_fail "$1: the recording's music differs from the sound layer's output"
    elif [ -s "$played.cut" ] || [ -s "$2.cut" ]; then
        e2e_fail "$1: silence in one of the sound layer's output ($(stat -c %s "$played.cut") bytes) and the recording ($(stat -c %s "$2.cut") bytes)"
    fi
}
