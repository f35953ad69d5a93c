// The web kit: the frame buffer on the page's canvas (Module.canvas), width x
// height pixels, shown at the largest whole factor that fits the canvas's
// parent element (the page keeps it pixelated, on black). Present draws the
// frame, then yields to the browser until its next animation frame (the
// program is built with ASYNCIFY), so every frame is shown, at the page's
// refresh rate. Keys pressed on the page are queued; present takes at most
// one of them, and Escape quits. F or a double-click on the canvas toggles
// the browser's fullscreen, outside the queue. Close leaves the last frame on
// the canvas. The browser's main thread is the program's one thread.
#include <emscripten.h>

#include <cstdint>
#include <cstdlib>

#include "ptc.h"
#include "ptc_quit.h"
#include "ptc_web_convert.h"

static uint32_t *ptc_web_rgba;  // the frame as the canvas takes it
static int ptc_web_pixels;      // width * height, 0 while closed

// Sets up the canvas and the page's listeners in Module.ptcWeb; 0 when the
// page has no canvas that draws in 2D.
EM_JS(int, ptc_web_open_canvas, (int width, int height), {
    var canvas = Module["canvas"];
    var context = canvas && canvas.getContext && canvas.getContext("2d");
    if (!context) return 0;
    canvas.width = width;
    canvas.height = height;
    var kit = {context : context, width : width, height : height, keys : []};
    kit.fit = function() {
        var box = canvas.parentElement;
        var k =
            Math.max(1, Math.floor(Math.min(box.clientWidth / width, box.clientHeight / height)));
        canvas.style.width = k * width + "px";
        canvas.style.height = k * height + "px";
    };
    kit.fullscreen = function() {
        if (document.fullscreenElement)
            document.exitFullscreen();
        else if (document.documentElement.requestFullscreen)
            document.documentElement.requestFullscreen().catch(function(){});
    };
    kit.key = function(event) {
        if (event.key == "f" || event.key == "F")
            kit.fullscreen();
        else
            kit.keys.push(event.key);
    };
    window.addEventListener("resize", kit.fit);
    document.addEventListener("fullscreenchange", kit.fit);
    document.addEventListener("keydown", kit.key);
    canvas.addEventListener("dblclick", kit.fullscreen);
    kit.fit();
    canvas.style.visibility = "visible";
    Module["ptcWeb"] = kit;
    return 1;
});

// Draws the frame, waits for the next animation frame, then takes one
// queued key: 1 if it was Escape.
EM_ASYNC_JS(int, ptc_web_show, (const uint32_t *rgba), {
    var kit = Module["ptcWeb"];
    var bytes = new Uint8ClampedArray(HEAPU8.buffer, rgba, kit.width * kit.height * 4);
    kit.context.putImageData(new ImageData(bytes, kit.width, kit.height), 0, 0);
    await new Promise(function(resolve) { requestAnimationFrame(resolve); });
    return kit.keys.length > 0 && kit.keys.shift() == "Escape" ? 1 : 0;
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
    if (!ptc_web_open_canvas(width, height)) {
        free(ptc_web_rgba);
        ptc_web_rgba = nullptr;
        return 0;
    }
    ptc_web_pixels = width * height;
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
