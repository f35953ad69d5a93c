// Benchmark of the windowed kit's present (not a test): frames per second of
// screen_clear + ptc_present_frame of a 640x480 frame on two displays (depth
// 24 and depth 16, conversion included), and of a loop that only fills and
// copies the same bytes with no display: the memory bound the others are
// measured against.
//
//   bench_present DISPLAY_DEPTH24 DISPLAY_DEPTH16 [SECONDS]
//
// tests/bench/bench_present.sh starts the two Xvfbs and runs it.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench.h"
#include "ptc.h"
#include "screen.h"

namespace {

const int bench_width = 640, bench_height = 480;

bool bench_open(const char *display) {
    setenv("DISPLAY", display, 1);
    if (!screen_pixels) return screen_open(bench_width, bench_height) != 0;
    return ptc_open_display(demo_title, bench_width, bench_height) != 0;
}

double bench_present_rate(const char *display, double seconds) {
    if (!bench_open(display)) {
        fprintf(stderr, "bench_present: cannot open %s\n", display);
        exit(1);
    }
    double rate = bench_rate(seconds, [](uint32_t i) {
        screen_clear(bench_value(i));
        ptc_present_frame(screen_pixels);
    });
    ptc_close_display();
    return rate;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 3 || argc > 4) {
        fputs("usage: bench_present DISPLAY_DEPTH24 DISPLAY_DEPTH16 [SECONDS]\n", stderr);
        return 2;
    }
    double seconds = argc == 4 ? atof(argv[3]) : 3.0;

    double depth24 = bench_present_rate(argv[1], seconds);
    double depth16 = bench_present_rate(argv[2], seconds);

    // The same bytes through memory only: fill the frame buffer, copy it out.
    size_t bytes = static_cast<size_t>(bench_width) * bench_height * 4;
    std::vector<unsigned char> copy(bytes);
    unsigned char *volatile dst = copy.data();
    double bound = bench_rate(seconds, [&](uint32_t i) {
        screen_clear(bench_value(i));
        memcpy(dst, screen_pixels, bytes);
    });

    printf("frame 640x480, %.1f s each\n", seconds);
    printf("fill+copy, no display : %8.1f fps\n", bound);
    printf("present, depth 24     : %8.1f fps  ratio %.3f (target >= 0.55)\n", depth24,
           depth24 / bound);
    printf("present, depth 16     : %8.1f fps  ratio %.3f (target >= 0.40)\n", depth16,
           depth16 / bound);
    return 0;
}
