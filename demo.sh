#!/usr/bin/env bash
# Installs what is missing, builds demo_windowed, and runs it. On a machine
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
cmake --build out --target demo_windowed -j "$(nproc)" >out/build.log 2>&1 ||
  { cat out/build.log; exit 1; }

cd out  # test.xm sits beside the program
set +e  # from here on the demo's own status decides
if [ -n "${DISPLAY:-}" ]; then
  ./demo_windowed
  status=$?
  [ "$status" -eq 0 ] || echo "demo_windowed ended with status $status" >&2
  exit "$status"
fi

echo "No display: running on a private Xvfb (about 41 s)."
OUT=$PWD
. ../tests/e2e/lib.sh
e2e_init demo
e2e_xvfb 24
rm -f demo.raw demo.png demo.wav
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$PWD/demo.raw e2e_start demo ./demo_windowed

# The window, or the demo's own messages if it ends before showing one.
window=
for ((i = 0; i < 20; i++)); do
  window=$(e2e_wait_window Kelvra 1) && break
  e2e_running "$E2E_PID" || break
done
if [ -z "$window" ]; then
  status=$(e2e_wait_exit "$E2E_PID" 1)
  cat "$E2E_TMP/demo.out"
  cat "$E2E_TMP/demo.err" >&2
  echo "demo_windowed showed no window and ended with status $status" >&2
  [ "$status" -ne 0 ] || status=1
  exit "$status"
fi
sleep 20
e2e_screenshot "$window" demo.png || echo "No screenshot taken" >&2
status=$(e2e_wait_exit "$E2E_PID" 60)
cat "$E2E_TMP/demo.out"
cat "$E2E_TMP/demo.err" >&2
if [ "$status" -ne 0 ]; then
  echo "demo_windowed ended with status $status" >&2
  exit "$status"
fi
sox -t raw -r 44100 -e signed-integer -b 16 -c 2 -L demo.raw demo.wav && rm -f demo.raw
echo "Saved out/demo.png (mid-run screenshot) and out/demo.wav (the music)."
