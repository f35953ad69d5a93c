#!/usr/bin/env bash
# Benchmark (not a test): the web page's frame work (clear, render, the
# conversion for the canvas, and in the browser the copy onto it) natively
# and in WebAssembly in Chromium, plain and with SIMD, in one run; prints
# each part in ms per frame and the WebAssembly frame against the native.
#   tests/bench/bench_web.sh [OUT]   (default: out; needs OUT/bench_web, from
#   a build with BUILD_TESTING, and the web toolchain of build/web.sh)
set -euo pipefail
cd "$(dirname "$0")/../.."
out=$(cd "${1:-out}" && pwd)
[ -x "$out/bench_web" ] || {
    echo "no $out/bench_web: build with -DBUILD_TESTING=ON" >&2
    exit 1
}
[ -f "$out/web-deps/openmpt/lib/libopenmpt.a" ] || build/web.sh "$out" >/dev/null
export NODE_PATH=/usr/share/nodejs
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

for variant in plain simd; do
    dir=$out/web-bench-$variant
    simd=OFF
    [ "$variant" = simd ] && simd=ON
    emcmake cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DKELVRA_WEB_SIMD=$simd \
        -DKELVRA_WEB_OPENMPT="$out/web-deps/openmpt" -DKELVRA_WEB_SITE="$dir/site" >"$dir.log" 2>&1 ||
        {
            cat "$dir.log" >&2
            exit 1
        }
    cmake --build "$dir" -j4 --target bench_web >>"$dir.log" 2>&1 || {
        tail -n 30 "$dir.log" >&2
        exit 1
    }
    mkdir -p "$tmp/$variant"
    cp "$dir/site/bench_web.js" "$dir/site/bench_web.wasm" "$tmp/$variant/"
    echo '<!DOCTYPE html><canvas></canvas><script src="bench_web.js"></script>' >"$tmp/$variant/index.html"
done

"$out/bench_web" | sed 's/^bench_web/native/' >"$tmp/results"
WEB_TEST_MODULES=$out/web-test/node_modules node tests/bench/bench_web.js "$tmp" plain simd >>"$tmp/results"
cat "$tmp/results"
awk '$2 == "frame" { ms[$1] = $3 }
    END {
        for (v in ms) if (v != "native")
            printf "%s frame: %.3f ms, %.2f x native (%.3f ms); a 60 Hz frame is 16.7 ms\n", v, ms[v], ms[v] / ms["native"], ms["native"]
    }' "$tmp/results"
