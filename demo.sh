#!/usr/bin/env bash
# Installs what is missing, builds, and runs demo_windowed. On a machine
# without a display it runs on a private virtual one and keeps a screenshot
# taken mid-run (out/demo.png) and the music that played (out/demo.wav).
# `./demo.sh record` instead records the whole run into out/demo.mp4.
set -euo pipefail
cd "$(dirname "$0")"
. tools/deps.sh

if [ "${1:-}" = record ]; then
  deps_ensure "${deps_build[@]}" "${deps_record[@]}"
  mkdir -p out
  cmake -S . -B out -DKELVRA_RECORD=ON >out/configure.log 2>&1 || { cat out/configure.log; exit 1; }
  cmake --build out -j "$(nproc)" --target demo_record >out/build.log 2>&1 || { cat out/build.log; exit 1; }
  cd out  # test.xm sits beside the tool
  ./demo_record demo.mp4
  echo "Saved out/demo.mp4 (the whole run, picture and music)."
  exit 0
fi
if [ -n "${DISPLAY:-}" ]; then
  deps_ensure "${deps_build[@]}"
else
  deps_ensure "${deps_build[@]}" "${deps_demo[@]}"
fi

mkdir -p out
cmake -S . -B out >out/configure.log 2>&1 || { cat out/configure.log; exit 1; }
cmake --build out -j "$(nproc)" >out/build.log 2>&1 || { cat out/build.log; exit 1; }

cd out  # test.xm sits beside the program
if [ -n "${DISPLAY:-}" ]; then
  exec ./demo_windowed
fi

echo "No display: running on a private Xvfb (about 41 s)."
dpyfile=$(mktemp)
Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$dpyfile" >/dev/null 2>&1 </dev/null &
xvfb=$!
demo=
cleanup() {
  [ -n "$demo" ] && kill "$demo" 2>/dev/null
  kill "$xvfb" 2>/dev/null
  rm -f "$dpyfile" demo.raw
}
trap cleanup EXIT
for _ in $(seq 100); do
  [ -s "$dpyfile" ] && break
  sleep 0.1
done
export DISPLAY=:$(head -n1 "$dpyfile")

SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=demo.raw ./demo_windowed >demo.out 2>demo.err &
demo=$!
window=$(timeout 20 xdotool search --sync --name '^Kelvra$' | head -n1)
sleep 20
xwd -id "$window" -silent | convert xwd:- png:demo.png
status=0
wait "$demo" || status=$?
demo=
sox -t raw -r 44100 -e signed-integer -b 16 -c 2 -L demo.raw demo.wav
cat demo.out
cat demo.err >&2
echo "Saved out/demo.png (mid-run screenshot) and out/demo.wav (the music)."
exit "$status"
