// Benchmark (not a test) of the frame's work in a web page, built natively
// and for WebAssembly from this one source (tests/bench/bench_web.sh runs
// both in one run): the clear, the render of the cube over a sweep of
// angles, and the conversion into the canvas's pixel order; in the browser
// also the copy onto the canvas (bench_web_put). Prints one line per part:
// "bench_web PART MS" in milliseconds per frame.
#include <chrono>
#include <cstdio>
#include <vector>

#include "demo.h"
#include "object.h"
#include "ptc_web_convert.h"
#include "render.h"
#include "screen.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

// Draws the converted frame onto the page's first canvas; timed in the page's
// own clock, since the work is the browser's.
EM_JS(double, bench_web_put, (const uint32_t *rgba, int frames), {
    var canvas = document.querySelector("canvas");
    canvas.width = 640;
    canvas.height = 480;
    var context = canvas.getContext("2d");
    var start = performance.now();
    for (var i = 0; i < frames; i++) {
        var bytes = new Uint8ClampedArray(HEAPU8.buffer, rgba, 640 * 480 * 4);
        context.putImageData(new ImageData(bytes, 640, 480), 0, 0);
    }
    context.getImageData(0, 0, 1, 1);  // waits for the draws to be done
    return (performance.now() - start) / frames;
});
#endif

static const int bench_frames = 1000;

static std::vector<uint32_t> bench_pixels(640 * 480);
static std::vector<uint32_t> bench_rgba(640 * 480);
static std::vector<uint32_t *> bench_rows(480);
static volatile uint32_t bench_sink;

static double bench_angle(int i) {
    return static_cast<double>(i % 2000) * 0.0125;
}

// Milliseconds per call of step(i): the best of five rounds of bench_frames
// calls, after as many untimed ones (a browser first runs WebAssembly through
// a quick baseline compiler and swaps in its optimised code only once a
// function is hot; the best round leaves out other work of a busy machine).
template <typename F>
static double bench_time(F step) {
    for (int i = 0; i < bench_frames; i++)
        step(i);
    double best = 0;
    for (int round = 0; round < 5; round++) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < bench_frames; i++) {
            step(i);
            bench_sink = bench_sink + bench_pixels[i * 97 % bench_pixels.size()] + bench_rgba[i];
        }
        std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
        double ms = spent.count() / bench_frames;
        if (round == 0 || ms < best) best = ms;
    }
    return best;
}

int main() {
    for (int y = 0; y < 480; y++)
        bench_rows[y] = bench_pixels.data() + y * 640;
    screen_width = 640;
    screen_height = 480;
    screen_pixels = bench_pixels.data();
    screen_rows = bench_rows.data();
    object_load(&the_object);

    double clear = bench_time([](int) { screen_clear(0); });
    double render = bench_time([](int i) {
        double angle = bench_angle(i);
        the_object.rotation.x = the_object.rotation.y = the_object.rotation.z = angle;
        render_object(&the_object);
    });
    double convert =
        bench_time([](int) { ptc_web_convert(bench_pixels.data(), bench_rgba.data(), 640 * 480); });
    printf("bench_web clear %.4f\n", clear);
    printf("bench_web render %.4f\n", render);
    printf("bench_web convert %.4f\n", convert);
    printf("bench_web frame %.4f\n", clear + render + convert);
#ifdef __EMSCRIPTEN__
    printf("bench_web put %.4f\n", bench_web_put(bench_rgba.data(), 200));
#endif
    return 0;
}
