#!/usr/bin/env bash
# Modules whose song plays nothing or stops decoding (test.xm with the
# header's pattern count 0 or 1, an order table all 0xFF, orders past the
# last pattern: silence from the start; the same after the first order:
# music, then silence): demo_windowed and demo_record give the same answer.
# Both run the whole 41 s and exit 0, and the recording holds what the sound
# layer plays, silence included.
. "$SRC/tests/e2e/lib.sh"
. "$SRC/tests/record/common.sh"
e2e_init record_e2e_modules
record_need_ffmpeg
command -v faketime >/dev/null || e2e_skip "needs faketime (Debian's faketime)"
export ASAN_OPTIONS=$ASAN_OPTIONS:detect_leaks=0 SDL_AUDIODRIVER=dummy
e2e_xvfb 24

# patch FILE OFFSET BYTES...: writes the bytes (numbers) at OFFSET.
patch() {
    local file=$1 offset=$2 b
    shift 2
    for b in "$@"; do
        printf "\\x$(printf %02x "$b")" | dd of="$file" bs=1 seek="$offset" conv=notrunc status=none
        offset=$((offset + 1))
    done
}
# XM header: song length at 64, pattern count at 70 (16-bit little-endian),
# the order table from 80, 256 bytes.
read -r length patterns <<<"$(od -An -t u2 -j 64 -N 8 "$OUT/test.xm" | awk '{ print $1, $4 }')"
((length > 0 && length <= 256 && patterns > 1)) || e2e_fail "test.xm's header: $length $patterns"

mutants=(patterns_0 patterns_1 orders_ff orders_past_last orders_past_last_later)
mutate_patterns_0() { patch test.xm 70 0 0; }
mutate_patterns_1() { patch test.xm 70 1 0; }
mutate_orders_ff() { patch test.xm 80 $(printf '255 %.0s' $(seq 256)); }
mutate_orders_past_last() { patch test.xm 80 $(seq "$patterns" $((patterns + length - 1))); }
mutate_orders_past_last_later() { patch test.xm 81 $(seq "$patterns" $((patterns + length - 2))); }

for m in "${mutants[@]}"; do
    dir=$(e2e_music_dir "$m") && cd "$dir" || e2e_fail "no dir"
    "mutate_$m"
    cmp -s test.xm "$OUT/test.xm" && e2e_fail "$m: nothing changed"

    timeout 60 faketime -f '+0 x20' "$OUT/demo_windowed" >out.txt 2>err.txt
    windowed=$?
    timeout 300 "$OUT/demo_record" --fps 1 --lossless demo.mkv 2>rec.txt
    recorder=$?
    e2e_expect_eq "$m: demo_windowed's status ($(cat err.txt)) and demo_record's ($(cat rec.txt))" \
        "0 0" "$windowed $recorder"
    e2e_expect_eq "$m: demo_windowed's lines" 4 "$(wc -l <out.txt)"
    grep -q ': 41 frames at 1 fps' rec.txt || e2e_fail "$m: not the whole run: $(cat rec.txt)"
    record_sound demo.mkv "$E2E_TMP/$m.raw" || e2e_fail "$m: cannot decode the sound"
    e2e_expect_eq "$m: samples" $((RECORD_SECONDS * 44100)) $(($(stat -c %s "$E2E_TMP/$m.raw") / 4))
    record_expect_played test.xm "$E2E_TMP/$m.raw"
    echo "ok: $m"
done
e2e_pass
