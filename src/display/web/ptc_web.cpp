// The web kit: the frame buffer on the page's canvas (Module.canvas), width x
// height pixels, placed in the canvas's parent element by ptc_web_layout in
// device pixels (looked at again every frame, so resizes, fullscreen and
// changes of devicePixelRatio are followed; the page keeps the canvas
// pixelated, on black). Present draws the frame, then yields to the browser
// (the program is built with ASYNCIFY) until its next animation frame, so
// every frame is shown at the page's refresh rate; while the page is hidden,
// where the browser runs no animation frames, a timer paces the frames
// instead, so the demo's clock is still read and its end comes on time,
// unseen. Escape pressed on the page quits at the next present, whatever
// other keys came before it. F or a double-click on the canvas toggles the
// browser's fullscreen. Close leaves the last frame on the canvas. The
// browser's main thread is the program's one thread.
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "ptc.h"
#include "ptc_quit.h"
#include "ptc_web_convert.h"
#include "ptc_web_layout.h"

static uint32_t *ptc_web_rgba;  // the frame as the canvas takes it
static int ptc_web_width, ptc_web_height;
static int ptc_web_pixels;  // width * height, 0 while closed

// Sets up the canvas and the page's listeners in Module.ptcWeb; 0 when the
// page has no canvas that draws in 2D.
EM_JS(int, ptc_web_open_canvas, (int width, int height), {
    var canvas = Module["canvas"];
    var context = canvas && canvas.getContext && canvas.getContext("2d");
    if (!context) return 0;
    canvas.width = width;
    canvas.height = height;
    var kit = {context : context, width : width, height : height, escape : false, placed : ""};
    // The box in whole device pixels; the kit's layout places the canvas,
    // again only when the box or devicePixelRatio has changed. Called at
    // every frame as well as at resizes: a change of devicePixelRatio (zoom,
    // another monitor) or of the page around the box comes with no resize.
    kit.fit = function() {
        var dpr = window.devicePixelRatio || 1;
        var box = canvas.parentElement.getBoundingClientRect();
        var w = Math.floor(box.width * dpr), h = Math.floor(box.height * dpr);
        var placed = w + "x" + h + "@" + dpr;
        if (placed == kit.placed) return;
        kit.placed = placed;
        Module["_ptc_web_fit"](w, h, dpr >= 2 ? 1 : 0);
    };
    kit.fullscreen = function() {
        if (document.fullscreenElement)
            document.exitFullscreen();
        else if (document.documentElement.requestFullscreen)
            document.documentElement.requestFullscreen().catch(function(){});
    };
    kit.key = function(event) {
        if (event.ctrlKey || event.altKey || event.metaKey) return;
        if (event.key == "f" || event.key == "F")
            kit.fullscreen();
        else if (event.key == "Escape")
            kit.escape = true;
    };
    window.addEventListener("resize", kit.fit);
    document.addEventListener("fullscreenchange", kit.fit);
    document.addEventListener("keydown", kit.key);
    canvas.addEventListener("dblclick", kit.fullscreen);
    Module["ptcWeb"] = kit;
    kit.fit();
    canvas.style.visibility = "visible";
    return 1;
});

// Puts the canvas at x, y in its box, width x height, all in device pixels.
EM_JS(void, ptc_web_place, (int x, int y, int width, int height, int k), {
    var style = Module["canvas"].style, dpr = window.devicePixelRatio || 1;
    style.left = x / dpr + "px";
    style.top = y / dpr + "px";
    style.width = width / dpr + "px";
    style.height = height / dpr + "px";
    Module["canvas"].dataset.scale = k ? "x" + k : "fit";
});

// Called by the page's listeners with the box in device pixels.
extern "C" EMSCRIPTEN_KEEPALIVE void ptc_web_fit(int box_width, int box_height, int dense) {
    if (!ptc_web_pixels) return;
    ptc_web_layout l = ptc_web_layout_for(std::max(1, box_width), std::max(1, box_height),
                                          dense != 0, ptc_web_width, ptc_web_height);
    ptc_web_place(l.x, l.y, l.width, l.height, l.k);
}

// Draws the frame, waits for the next animation frame (or, while the page is
// hidden, a 60th of a second), then 1 if Escape was pressed.
EM_ASYNC_JS(int, ptc_web_show, (const uint32_t *rgba), {
    var kit = Module["ptcWeb"];
    var bytes = new Uint8ClampedArray(HEAPU8.buffer, rgba, kit.width * kit.height * 4);
    kit.context.putImageData(new ImageData(bytes, kit.width, kit.height), 0, 0);
    kit.fit();
    await new Promise(function(resolve) {
        var timer = 0;
        var frame = requestAnimationFrame(done);
        function done() {
            cancelAnimationFrame(frame);
            clearTimeout(timer);
            document.removeEventListener("visibilitychange", paced);
            resolve();
        }
        function paced() {
            if (document.hidden && !timer) timer = setTimeout(done, 1000 / 60);
        }
        document.addEventListener("visibilitychange", paced);
        paced();
    });
    return kit.escape ? 1 : 0;
});

EM_JS(void, ptc_web_close_canvas, (), {
    var kit = Module["ptcWeb"];
    window.removeEventListener("resize", kit.fit);
    document.removeEventListener("fullscreenchange", kit.fit);
    document.removeEventListener("keydown", kit.key);
    Module["canvas"].removeEventListener("dblclick", kit.fullscreen);
    delete Module["ptcWeb"];
});

int ptc_open_display(const char *, int width, int height) {
    if (ptc_web_pixels || width <= 0 || height <= 0) return 0;
    ptc_web_rgba = static_cast<uint32_t *>(malloc(static_cast<size_t>(width) * height * 4));
    if (!ptc_web_rgba) return 0;
    ptc_web_width = width;
    ptc_web_height = height;
    ptc_web_pixels = width * height;  // before the canvas's first fit
    if (!ptc_web_open_canvas(width, height)) {
        free(ptc_web_rgba);
        ptc_web_rgba = nullptr;
        ptc_web_pixels = 0;
        return 0;
    }
    return 1;
}

int ptc_present_frame(const uint32_t *pixels) {
    if (!ptc_web_pixels) return 1;
    ptc_web_convert(pixels, ptc_web_rgba, ptc_web_pixels);
    if (ptc_web_show(ptc_web_rgba)) ptc_quit();
    return 1;
}

void ptc_close_display() {
    if (!ptc_web_pixels) return;
    ptc_web_close_canvas();
    free(ptc_web_rgba);
    ptc_web_rgba = nullptr;
    ptc_web_pixels = 0;
}
