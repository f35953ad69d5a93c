// Display check: opens the display through screen_open (640 x 480, titled
// "Kelvra"), draws the test pattern and presents it until Escape ends the
// process through ptc_cleanup_callback. Not a deliverable; the end-to-end
// tests of the display kit drive it.
//
//   display_check                          show the pattern
//   display_check --expect FILE R G B      write what a screenshot of it
//                                          shows with R, G, B bits a channel
//                                          (a PPM), without a display

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "display_pattern.h"
#include "ptc.h"
#include "screen.h"

static const int display_check_width = 640, display_check_height = 480;

int main(int argc, char **argv) {
    if (argc == 6 && strcmp(argv[1], "--expect") == 0) {
        std::vector<uint32_t> pixels(display_check_width * display_check_height);
        display_pattern_draw(pixels.data(), display_check_width, display_check_height);
        return display_pattern_write_ppm(argv[2], pixels.data(), display_check_width,
                                         display_check_height, atoi(argv[3]), atoi(argv[4]),
                                         atoi(argv[5]))
                   ? 0
                   : 1;
    }
    if (argc != 1) {
        fputs("usage: display_check [--expect FILE RED_BITS GREEN_BITS BLUE_BITS]\n", stderr);
        return 2;
    }
    if (!screen_open(display_check_width, display_check_height)) return 1;
    display_pattern_draw(screen_pixels, screen_width, screen_height);
    // A still picture: a short rest between frames spares the CPU for the
    // other tests that run beside this one.
    const timespec rest = {0, 5 * 1000 * 1000};
    for (;;) {
        ptc_present_frame(screen_pixels);
        nanosleep(&rest, nullptr);
    }
}
