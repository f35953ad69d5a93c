#!/usr/bin/env bash
# The web page's end-to-end checks: run.sh CASE (pinned_clock, escape,
# full_run, music, start_failures, window). Each drives the system's Chromium
# with puppeteer-core (tests/web/page.js) against the site in $OUT/web,
# served on 127.0.0.1; test.sh builds the site (build/web.sh) and installs
# the npm package under $OUT/web-test.
. "$SRC/tests/e2e/lib.sh"
case=$1
e2e_init "web_e2e_$case"

site=$OUT/web
export WEB_TEST_MODULES=$OUT/web-test/node_modules
[ -f "$site/demo_web.wasm" ] || e2e_skip "no web build in $site (build/web.sh makes it)"
[ -x /usr/bin/chromium ] || e2e_skip "no /usr/bin/chromium (tools/deps.sh: deps_web_test)"
[ -d "$WEB_TEST_MODULES/puppeteer-core" ] ||
    e2e_skip "no puppeteer-core under $OUT/web-test (test.sh installs it)"
command -v node >/dev/null || e2e_skip "no node"

page() {
    WEB_CHECK=$case node "$SRC/tests/web/page.js" "$@" || exit 1
}

case $case in
pinned_clock)
    # At scale 1 and, in a larger viewport, 2: cube_frame's frame, pixel for
    # pixel. The last reading shown needs the clock's microseconds.
    while read -r reading scale width height; do
        label=$reading-x$scale
        "$OUT/cube_frame" "$reading" "$E2E_TMP/expected.ppm" || e2e_fail "cube_frame $reading"
        page "$site" pinned "$reading" "$width" "$height" "$E2E_TMP/shot-$label.png"
        "$E2E_CONVERT" "$E2E_TMP/expected.ppm" -scale "$((scale * 100))%" "$E2E_TMP/expected-$label.png"
        e2e_compare "$E2E_TMP/expected-$label.png" "$E2E_TMP/shot-$label.png" "$label" ||
            e2e_fail "reading $reading at scale $scale: the canvas differs from cube_frame's frame"
    done <<'CASES'
3.25 1 800 700
3.25 2 1400 1200
40.999999 1 800 700
CASES
    ;;
escape | full_run)
    page "$site" "$case"
    ;;
start_failures)
    # Copies of the site without test.xm, and with one that is no module.
    cp -r "$site" "$E2E_TMP/none" && rm "$E2E_TMP/none/test.xm" || e2e_fail "cannot copy the site"
    cp -r "$site" "$E2E_TMP/refused" && head -c 4096 /dev/zero | tr '\0' x >"$E2E_TMP/refused/test.xm" ||
        e2e_fail "cannot copy the site"
    page "$E2E_TMP/none" start_failure no_module "Sound load error"
    page "$E2E_TMP/refused" start_failure refused_module "Sound load error"
    page "$site" start_failure no_webaudio "Sound init error"
    ;;
music)
    # The native sound layer's first seconds, through SDL's disk driver.
    seconds=3
    SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$E2E_TMP/native.raw \
        timeout 60 "$OUT/sound_play" "$SRC/assets/test.xm" "$seconds.1" ||
        e2e_fail "sound_play did not play"
    page "$site" music "$E2E_TMP/native.raw" "$seconds"
    ;;
window)
    # A real window on a private X display with a window manager; the
    # screenshots stay in $OUT/web-shots. Fullscreen, 2560x1440 holds the
    # canvas twice its size beside the text, 1920x1080 only once.
    E2E_GEOMETRY=2560x1440 e2e_xvfb 24
    e2e_openbox
    rm -rf "$OUT/web-shots"
    page "$site" window "$OUT/web-shots" 2
    ;;
*) e2e_fail "no such case: $case" ;;
esac
e2e_pass
