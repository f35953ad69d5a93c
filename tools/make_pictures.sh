#!/usr/bin/env bash
# Makes the README's pictures from the demo's own rendering code:
#   docs/cube.png  a still at 0.5 rad, where three sides of the cube show
#   docs/cube.gif  four seconds of rotation at 25 frames per second, at the
#                  demo's pace of one radian per second
#   docs/web.png   the web page in Chromium, at the same still (build/web.sh
#                  builds the page, in BUILD_DIR)
# Usage: tools/make_pictures.sh [BUILD_DIR]   (default: out/pictures)
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/deps.sh
deps_ensure "${deps_build[@]}" "${deps_pictures[@]}" "${deps_web[@]}" "${deps_web_test[@]}"

build=${1:-out/pictures}
deps_build_quietly "$build" -DBUILD_TESTING=OFF -DKELVRA_SANITIZE=OFF -- cube_frame

frames=$(mktemp -d)
trap 'rm -rf "$frames"' EXIT

"$build/cube_frame" 0.5 "$frames/still.ppm"
convert "$frames/still.ppm" -strip docs/cube.png

fps=25 seconds=4
for i in $(seq 0 $((fps * seconds - 1))); do
    angle=$(awk -v i="$i" -v fps="$fps" 'BEGIN { printf "%.6f", i / fps }')
    "$build/cube_frame" "$angle" "$(printf '%s/frame%03d.ppm' "$frames" "$i")"
done
# GIF delays count hundredths of a second.
convert -delay $((100 / fps)) -loop 0 "$frames"/frame*.ppm -layers Optimize docs/cube.gif

build/web.sh "$build"
deps_web_driver "$build"
NODE_PATH=$build/web-test/node_modules node tools/web_picture.js "$build/web" "$frames/web.png"
convert "$frames/web.png" -strip docs/web.png

ls -l docs/cube.png docs/cube.gif docs/web.png
