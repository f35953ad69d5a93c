#include "screen.h"

#include <unistd.h>
#include <cstdio>
#include <cstdlib>

#include "ptc.h"

int32_t screen_width;
int32_t screen_height;
uint32_t *screen_pixels;
uint32_t **screen_rows;
time_t screen_epoch;
const char *demo_title = "Kelvra";

int screen_open(int32_t width, int32_t height) {
    screen_width = width;
    screen_height = height;

    // The product is taken in size_t: a size too large to allocate must fail
    // the allocation, not wrap round to a small block.
    screen_pixels = static_cast<uint32_t *>(
        malloc(static_cast<size_t>(width) * static_cast<size_t>(height) * sizeof(uint32_t)));
    if (!screen_pixels) {
        fputs("Out of memory\n", stderr);
        return 0;
    }
    screen_rows =
        static_cast<uint32_t **>(malloc(static_cast<size_t>(height) * sizeof(uint32_t *)));
    if (!screen_rows) {
        fputs("Out of memory\n", stderr);
        return 0;
    }
    for (int32_t y = 0; y < height; y++)
        screen_rows[y] = screen_pixels + static_cast<size_t>(y) * width;

    if (!ptc_open_display(demo_title, width, height)) {
        fputs("Unable to open display\n", stderr);
        return 0;
    }
    // Read after the open, so the time the display takes to open is not part
    // of the demo's run.
    screen_epoch = time(nullptr);
    return 1;
}

void screen_clear(uint32_t value) {
    uint32_t count = static_cast<uint32_t>(screen_width) * static_cast<uint32_t>(screen_height);
    for (uint32_t i = 0; i < count; i++)
        screen_pixels[i] = value;
}

void ptc_cleanup_callback() {
    fputs("ptc_cleanup_callback()\n", stderr);
    // _exit skips the exit handlers, and with them stdio's flush: flush here so
    // the banner and "Set up, starting demo" still reach a file or a pipe.
    fflush(stdout);
    _exit(1);
}
