#!/usr/bin/env bash
# The web page's end-to-end checks: run.sh CASE (pinned_clock, escape,
# full_run, music, start_failures, window, layout, first_screen, touch,
# load_failures, own_module, hidden, transfer). Each drives the system's Chromium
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

# The screenshots the checks take stay in $OUT/web-shots/CASE-*.png.
shots=$OUT/web-shots
mkdir -p "$shots" && rm -f "$shots/$case"-*.png*

page() {
    local status=0
    E2E_NAME=web_e2e_$case WEB_CHECK=$case node "$SRC/tests/web/page.js" "$@" || status=$?
    [ "$status" = 0 ] || exit "$([ "$status" = 77 ] && echo 77 || echo 1)"
}

# copy_site NAME: a copy of the site in $E2E_TMP/NAME, its path printed.
copy_site() {
    cp -r "$site" "$E2E_TMP/$1" || e2e_fail "cannot copy the site"
    echo "$E2E_TMP/$1"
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
    # Copies of the site without test.xm, and with one that is no module
    # (their compressed copies too, which a server would send instead).
    none=$(copy_site none) && rm "$none"/test.xm*
    refused=$(copy_site refused) && rm "$refused"/test.xm* &&
        head -c 4096 /dev/zero | tr '\0' x >"$refused/test.xm" || e2e_fail "cannot write test.xm"
    head -c 4096 /dev/zero | tr '\0' x >"$E2E_TMP/junk.mod" || e2e_fail "cannot write junk.mod"
    page "$none" start_failure no_module "Sound load error" \
        "The music file test.xm could not be loaded (404)."
    page "$refused" start_failure refused_module "Sound load error" \
        "The music file test.xm could not be played: not a module."
    page "$site" start_failure refused_drop "Sound load error" \
        "The music file junk.mod could not be played: not a module." "$E2E_TMP/junk.mod"
    page "$site" start_failure no_webaudio "Sound init error" \
        "This browser gives the page no sound (WebAudio)."
    ;;
load_failures)
    # demo_web.wasm missing, cut short, and not WebAssembly at all.
    missing=$(copy_site missing) && rm "$missing"/demo_web.wasm*
    cut=$(copy_site cut) && rm "$cut"/demo_web.wasm.* &&
        truncate -s 100000 "$cut/demo_web.wasm" || e2e_fail "cannot cut demo_web.wasm"
    text=$(copy_site text) && rm "$text"/demo_web.wasm* &&
        echo "<html>Not found</html>" >"$text/demo_web.wasm" || e2e_fail "cannot write demo_web.wasm"
    for dir in "$missing" "$cut" "$text"; do
        page "$dir" load_failure
    done
    ;;
layout)
    # The picture's place by the page's box and devicePixelRatio: a whole
    # factor of device pixels, each frame pixel exactly K x K of them
    # (compared with cube_frame's frame), or the frame fitted whole.
    "$OUT/cube_frame" 3.25 "$E2E_TMP/expected.ppm" || e2e_fail "cube_frame 3.25"
    while read -r width height dpr want after; do
        label=${width}x$height-$dpr
        shot=$shots/layout-$label.png
        page "$site" layout "$width" "$height" "$dpr" "$want" "$shot" ${after:+"$after"}
        [ "$want" != fit ] || continue
        "$E2E_CONVERT" "$E2E_TMP/expected.ppm" -scale "${want#x}00%" "$E2E_TMP/expected-$label.png"
        # Layout keeps 64ths of a CSS pixel, so at a fractional ratio the
        # picture may be painted a device pixel from where its box reads:
        # it must be the frame exactly, block for block, at one of those.
        IFS='x+' read -r w h x y <"$shot.crop"
        found=
        for at in "$x+$y" "$((x - 1))+$y" "$x+$((y - 1))" "$((x - 1))+$((y - 1))" "$((x + 1))+$y" \
            "$x+$((y + 1))" "$((x + 1))+$((y + 1))" "$((x - 1))+$((y + 1))" "$((x + 1))+$((y - 1))"; do
            "$E2E_CONVERT" "$shot" -crop "${w}x$h+$at" +repage "$E2E_TMP/picture-$label.png" ||
                e2e_fail "$label: cannot crop the screenshot"
            [ "$(compare -metric AE "$E2E_TMP/expected-$label.png" "$E2E_TMP/picture-$label.png" \
                null: 2>&1)" != 0 ] || found=$at
            [ -z "$found" ] || break
        done
        if [ -z "$found" ]; then
            "$E2E_CONVERT" "$shot" -crop "${w}x$h+$x+$y" +repage "$E2E_TMP/picture-$label.png"
            e2e_compare "$E2E_TMP/expected-$label.png" "$E2E_TMP/picture-$label.png" "layout-$label"
            e2e_fail "$label: the picture is not cube_frame's frame at $want"
        fi
        echo "$label: cube_frame's frame at $want, exact, at device pixel $found (its box: $x+$y)"
    done <<'CASES'
1280 800 1 x1 2:x2
1280 800 1.5 x2
1280 800 2 x2
1280 800 3 x4
1920 1080 1.25 x2
500 400 1 fit
CASES
    ;;
first_screen | touch)
    page "$site" "$case" "$shots/$case.png"
    ;;
own_module)
    # A module of the user's: test.xm at another tempo (the XM header's BPM
    # word at byte 78, 125 made 150), decoded natively and by the page,
    # picked with the file button and dropped (the native decoding a second
    # longer than compared, as for music).
    seconds=3
    cp "$SRC/assets/test.xm" "$E2E_TMP/other.xm" &&
        printf '\x96' | dd of="$E2E_TMP/other.xm" bs=1 seek=78 conv=notrunc status=none ||
        e2e_fail "cannot write other.xm"
    for module in "$SRC/assets/test.xm" "$E2E_TMP/other.xm"; do
        SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$E2E_TMP/$(basename "$module" .xm).raw \
            timeout 60 "$OUT/sound_play" "$module" "$((seconds + 1))" || e2e_fail "sound_play did not play $module"
    done
    ! cmp -s "$E2E_TMP/test.raw" "$E2E_TMP/other.raw" || e2e_fail "other.xm sounds as test.xm does"
    page "$site" own_module pick "$E2E_TMP/other.xm" "$E2E_TMP/other.raw" "$seconds"
    page "$site" own_module drop "$E2E_TMP/other.xm" "$E2E_TMP/other.raw" "$seconds"
    ;;
hidden)
    # Headed, so that a tab brought in front hides the demo's.
    e2e_xvfb 24
    e2e_openbox
    page "$site" hidden
    ;;
transfer)
    page "$site" transfer
    ;;
music)
    # The native sound layer's first seconds, through SDL's disk driver (a
    # second more than compared: under load it records less than it plays).
    seconds=3
    SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$E2E_TMP/native.raw \
        timeout 60 "$OUT/sound_play" "$SRC/assets/test.xm" "$((seconds + 1))" ||
        e2e_fail "sound_play did not play"
    page "$site" music "$E2E_TMP/native.raw" "$seconds"
    ;;
window)
    # A real window on a private X display with a window manager.
    # Fullscreen, the picture has the whole 1920x1080 screen: twice its size.
    E2E_GEOMETRY=1920x1080 e2e_xvfb 24
    e2e_openbox
    page "$site" window "$shots" 2
    "$OUT/cube_frame" 3.25 "$E2E_TMP/expected.ppm" || e2e_fail "cube_frame 3.25"
    "$E2E_CONVERT" "$E2E_TMP/expected.ppm" -scale 200% "$E2E_TMP/expected.png"
    e2e_compare "$E2E_TMP/expected.png" "$shots/window-fullscreen-3.25.png" fullscreen ||
        e2e_fail "fullscreen: the picture is not cube_frame's frame at x2"
    ;;
*) e2e_fail "no such case: $case" ;;
esac
e2e_pass
