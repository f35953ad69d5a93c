#!/usr/bin/env bash
# Builds the web page into out/web/ (index.html, demo_web.js, demo_web.wasm,
# the audio worklet and test.xm): a static site for any web server.
#   build/web.sh [OUT]   (default: out)
# Steps, each skipped when its product is there already:
#   1. Debian's source of the libopenmpt that the native build links, fetched
#      with apt's source download through a private apt configuration under
#      OUT/web-deps/apt (its own sources list and state; the machine's apt
#      sources stay as they are);
#   2. that libopenmpt built as a static WebAssembly library (OUT/web-deps/openmpt);
#   3. the demo with the web kit and the web sound layer, by CMake under
#      Emscripten (OUT/web-build), into OUT/web.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/deps.sh
. build/source.sh
deps_ensure "${deps_build[@]}" "${deps_web[@]}"

out=$(mkdir -p "${1:-out}" && cd "${1:-out}" && pwd)
deps=$out/web-deps
jobs=$(nproc)
# Debian's emscripten runs its optimizer under the machine's Node.js, which
# does not look where Debian keeps the JavaScript modules it needs (acorn).
export NODE_PATH=/usr/share/nodejs

# web_openmpt: libopenmpt as a static WebAssembly library in $deps/openmpt.
web_openmpt() {
    local prefix=$deps/openmpt src start=$SECONDS
    [ -f "$prefix/lib/libopenmpt.a" ] && return 0
    src=$(build_source "$deps" libopenmpt-dev)
    echo "Building libopenmpt for WebAssembly (about a minute)"
    # --host=wasm32: the source's config.sub refuses wasm32-unknown-emscripten.
    # -fexceptions: libopenmpt reports a refused module to its C interface by
    # an exception it catches itself; Emscripten's default would abort there.
    (cd "$src" && build_log "$deps/openmpt-configure.log" emconfigure ./configure --host=wasm32 \
        CFLAGS=-O2 CXXFLAGS="-O2 -fexceptions" LDFLAGS=-fexceptions \
        --prefix="$prefix" "${build_openmpt_options[@]}")
    (cd "$src" && build_log "$deps/openmpt-build.log" emmake make -j"$jobs" &&
        build_log "$deps/openmpt-install.log" emmake make install)
    echo "libopenmpt built in $((SECONDS - start)) s"
}

web_openmpt
start=$SECONDS
mkdir -p "$out/web-build"
if ! emcmake cmake -S . -B "$out/web-build" -DCMAKE_BUILD_TYPE=Release \
    -DKELVRA_WEB_OPENMPT="$deps/openmpt" -DKELVRA_WEB_SITE="$out/web" \
    >"$out/web-build/configure.log" 2>&1; then
    cat "$out/web-build/configure.log" >&2
    exit 1
fi
if ! cmake --build "$out/web-build" -j "$jobs" >"$out/web-build/build.log" 2>&1; then
    grep -E -B2 -A6 'error|Error' "$out/web-build/build.log" | head -n 200 >&2
    exit 1
fi
echo "Built $out/web in $((SECONDS - start)) s"
