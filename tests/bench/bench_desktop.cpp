// Benchmark of the desktop kit's present (not a test), on two displays with
// no window manager (1920x1080, where the frame shows x2, and 3840x2160, x4),
// as frames per second of three loops:
//   kit     screen_clear + ptc_present_frame: the scaling done in the
//           conversion (client side), as the kit ships. Where the server
//           paces it (Present's clock ticks, as Xvfb's at 60 Hz) its rate is
//           the display's, and its figure is the CPU it takes
//   server  the same frame converted at 640x480 into a shared image, put
//           into a pixmap, and scaled by the server (RENDER, nearest filter)
//   limit   fill and put a shared image of the scaled size (no conversion,
//           no scaling) through the same server: the server-bound ceiling
//           of the unpaced pipeline, itself the kit's own put (so a noisy
//           one: the kit may beat it in a round)
//   memory  memset and memcpy of the bytes shown, no X: the memory bound
// Three images used in turn, each written after its completion, in the X
// loops. The loops run in interleaved rounds, in a different order each
// round; each ratio is taken within its round and the median reported.
//
//   bench_desktop DISPLAY_1080 DISPLAY_2160 [SECONDS [ROUNDS]]
//
// tests/bench/bench_desktop.sh starts the two Xvfbs and runs it.

#include <X11/extensions/Xrender.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "bench.h"
#include "ptc.h"
#include "ptc_desktop_layout.h"
#include "ptc_x11.h"
#include "screen.h"

namespace {

constexpr int bench_images = 3;

// A connection, a window over the whole screen, three images of the given
// size, and where the scaled frame goes.
struct bench_x {
    ptc_x11 x;
    Window window;
    GC gc;
    ptc_x11_image images[bench_images];
    ptc_desktop_layout layout;
};

void bench_x_open(bench_x *b, const char *display, bool scaled_images) {
    setenv("DISPLAY", display, 1);
    if (!ptc_x11_open(&b->x)) {
        fprintf(stderr, "bench_desktop: cannot open %s\n", display);
        exit(1);
    }
    Display *d = b->x.display;
    int w = DisplayWidth(d, b->x.screen), h = DisplayHeight(d, b->x.screen);
    b->layout = ptc_desktop_layout_for(w, h, bench_width, bench_height);
    int iw = scaled_images ? b->layout.width : bench_width;
    int ih = scaled_images ? b->layout.height : bench_height;
    if (!ptc_x11_make_images(&b->x, b->images, bench_images, iw, ih)) {
        fprintf(stderr, "bench_desktop: no shared images on %s\n", display);
        exit(1);
    }
    b->window = ptc_x11_create_window(&b->x, "bench", 0, 0, w, h, 0);
    b->gc = XCreateGC(d, b->window, 0, nullptr);
    XMapRaised(d, b->window);
    XSync(d, False);
}

void bench_x_close(bench_x *b) {
    ptc_x11_free_images(&b->x, b->images, bench_images);
    XFreeGC(b->x.display, b->gc);
    XDestroyWindow(b->x.display, b->window);
    ptc_x11_close(&b->x);
}

double bench_limit_rate(const char *display, double seconds) {
    bench_x b = {};
    bench_x_open(&b, display, true);
    int next = 0;
    double rate = bench_rate(seconds, [&](uint32_t i) {
        ptc_x11_image *img = &b.images[next];
        next = (next + 1) % bench_images;
        ptc_x11_wait(&b.x, img);
        uint32_t *p = reinterpret_cast<uint32_t *>(img->image->data);
        std::fill(p, p + img->image->bytes_per_line / 4 * img->image->height, bench_value(i));
        ptc_x11_put(&b.x, b.window, b.gc, img, 0, 0, b.layout.x, b.layout.y, b.layout.width,
                    b.layout.height);
        XFlush(b.x.display);
    });
    bench_x_close(&b);
    return rate;
}

// The scaling done by the server: the frame at its own size into a pixmap,
// then a RENDER composite through a 1/k transform with the nearest filter.
double bench_server_rate(const char *display, double seconds) {
    bench_x b = {};
    bench_x_open(&b, display, false);
    Display *d = b.x.display;
    int event_base, error_base;
    if (!XRenderQueryExtension(d, &event_base, &error_base)) {
        fprintf(stderr, "bench_desktop: no RENDER on %s\n", display);
        exit(1);
    }
    Pixmap pixmap =
        XCreatePixmap(d, b.window, bench_width, bench_height, static_cast<unsigned>(b.x.depth));
    GC pixmap_gc = XCreateGC(d, pixmap, 0, nullptr);
    XRenderPictFormat *format = XRenderFindVisualFormat(d, b.x.visual);
    Picture src = XRenderCreatePicture(d, pixmap, format, 0, nullptr);
    Picture dst = XRenderCreatePicture(d, b.window, format, 0, nullptr);
    XFixed one = XDoubleToFixed(1), step = XDoubleToFixed(1.0 / b.layout.k);
    XTransform transform = {{{step, 0, 0}, {0, step, 0}, {0, 0, one}}};
    XRenderSetPictureTransform(d, src, &transform);
    XRenderSetPictureFilter(d, src, FilterNearest, nullptr, 0);
    int next = 0;
    double rate = bench_rate(seconds, [&](uint32_t i) {
        ptc_x11_image *img = &b.images[next];
        next = (next + 1) % bench_images;
        ptc_x11_wait(&b.x, img);
        screen_clear(bench_value(i));
        ptc_format_convert(b.x.format, screen_pixels, bench_width, bench_height, img->image->data,
                           static_cast<size_t>(img->image->bytes_per_line));
        ptc_x11_put(&b.x, pixmap, pixmap_gc, img, 0, 0, 0, 0, bench_width, bench_height);
        XRenderComposite(d, PictOpSrc, src, None, dst, 0, 0, 0, 0, b.layout.x, b.layout.y,
                         static_cast<unsigned>(b.layout.width),
                         static_cast<unsigned>(b.layout.height));
        XFlush(d);
    });
    XRenderFreePicture(d, src);
    XRenderFreePicture(d, dst);
    XFreeGC(d, pixmap_gc);
    XFreePixmap(d, pixmap);
    bench_x_close(&b);
    return rate;
}

// The memory bound of the bytes shown: a fill and a copy of the scaled
// picture, no X.
double bench_memory_rate(int k, double seconds) {
    size_t bytes = static_cast<size_t>(k * bench_width) * static_cast<size_t>(k * bench_height) * 4;
    std::vector<unsigned char> a(bytes), b(bytes);
    unsigned char *volatile dst = b.data();
    return bench_rate(seconds, [&](uint32_t i) {
        memset(a.data(), static_cast<int>(bench_value(i) & 0xff), bytes);
        memcpy(dst, a.data(), bytes);
    });
}

// The process's CPU time in seconds.
double bench_cpu_now() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct bench_display {
    const char *name;
    int k;
    std::vector<double> kit, server, limit, memory, kit_cpu;
};

}  // namespace

int main(int argc, char **argv) {
    bench_args args;
    if (!bench_parse(argc, argv, "bench_desktop", "DISPLAY_1080 DISPLAY_2160", "SECONDS", 1, 7,
                     &args))
        return 2;
    const double seconds = args.amount;
    const int rounds = args.rounds;
    if (!bench_open(argv[1])) {  // the frame buffer all loops use
        fprintf(stderr, "bench_desktop: cannot open %s\n", argv[1]);
        return 1;
    }
    ptc_close_display();

    bench_display displays[2] = {{"1920x1080 x2", 2, {}, {}, {}, {}, {}},
                                 {"3840x2160 x4", 4, {}, {}, {}, {}, {}}};
    for (int round = 0; round < rounds; round++) {
        for (int n = 0; n < 8; n++) {
            int which = (round + n) % 8;
            bench_display &bd = displays[which / 4];
            const char *display = argv[1 + which / 4];
            if (which % 4 == 0) {
                double cpu = bench_cpu_now(), start = bench_now();
                bd.kit.push_back(bench_present_rate("bench_desktop", display, seconds));
                bd.kit_cpu.push_back((bench_cpu_now() - cpu) / (bench_now() - start));
            }
            if (which % 4 == 1) bd.server.push_back(bench_server_rate(display, seconds));
            if (which % 4 == 2) bd.limit.push_back(bench_limit_rate(display, seconds));
            if (which % 4 == 3) bd.memory.push_back(bench_memory_rate(bd.k, seconds));
        }
        printf("round %d:", round + 1);
        for (const bench_display &bd : displays)
            printf("  %s kit %6.1f (%4.1f%% CPU) server %6.1f limit %6.1f memory %6.1f fps",
                   bd.name, bd.kit.back(), 100 * bd.kit_cpu.back(), bd.server.back(),
                   bd.limit.back(), bd.memory.back());
        printf("\n");
    }
    printf("frame 640x480, %.1f s a loop, %d interleaved rounds\n", seconds, rounds);
    for (const bench_display &bd : displays) {
        printf(
            "%s: kit median %.1f fps at %.1f%% of a core (the program's; paced where the "
            "display paces it), limit %.1f fps, memory %.1f fps\n",
            bd.name, bench_median(bd.kit), 100 * bench_median(bd.kit_cpu), bench_median(bd.limit),
            bench_median(bd.memory));
        char label[64];
        snprintf(label, sizeof label, "%s kit (client) / limit", bd.name);
        bench_print_ratio(label, bd.kit, bd.limit, 0);
        snprintf(label, sizeof label, "%s kit (client) / memory", bd.name);
        bench_print_ratio(label, bd.kit, bd.memory, 0);
        snprintf(label, sizeof label, "%s server / limit", bd.name);
        bench_print_ratio(label, bd.server, bd.limit, 0);
        snprintf(label, sizeof label, "%s server / memory", bd.name);
        bench_print_ratio(label, bd.server, bd.memory, 0);
        snprintf(label, sizeof label, "%s limit / memory", bd.name);
        bench_print_ratio(label, bd.limit, bd.memory, 0);
        snprintf(label, sizeof label, "%s client / server", bd.name);
        bench_print_ratio(label, bd.kit, bd.server, 0);
    }
    return 0;
}
