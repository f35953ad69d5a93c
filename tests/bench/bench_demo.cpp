// Benchmark of the whole frame step (not a test): frames per second of
// demo_frame (clock, clear, cube, present) on one display, beside a loop that
// only clears and presents and one that only fills and copies the same bytes
// with no display, all in the same run.
//
//   bench_demo [FRAMES]      (DISPLAY: an X server at depth 24)
//
// tests/bench/bench_demo.sh starts the Xvfb and runs it.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench.h"
#include "demo.h"
#include "object.h"
#include "ptc.h"
#include "screen.h"

int main(int argc, char **argv) {
    int frames = argc > 1 ? atoi(argv[1]) : 3000;
    if (frames <= 0) frames = 3000;
    if (!screen_open(640, 480)) return 1;
    object_load(&the_object);

    // Two of each, interleaved, so a slow spell of the machine does not
    // land on one loop only; the better of each pair is kept.
    size_t bytes = 640 * 480 * 4;
    std::vector<unsigned char> copy(bytes);
    unsigned char *volatile dst = copy.data();
    double bound = 0, present = 0, demo = 0;
    for (int round = 0; round < 2; round++) {
        double b = bench_rate_frames(frames, [&](uint32_t i) {
            screen_clear(bench_value(i));
            memcpy(dst, screen_pixels, bytes);
        });
        double p = bench_rate_frames(frames, [](uint32_t i) {
            screen_clear(bench_value(i));
            ptc_present_frame(screen_pixels);
        });
        // The epoch moves up with each round so the clock never reaches
        // the demo's end during the benchmark.
        screen_epoch = time(nullptr);
        double d = bench_rate_frames(frames, [](uint32_t) { demo_frame(); });
        bound = b > bound ? b : bound;
        present = p > present ? p : present;
        demo = d > demo ? d : demo;
    }
    ptc_close_display();

    printf("frame 640x480 at depth 24, %d frames a loop\n", frames);
    printf("fill+copy, no display : %8.1f fps\n", bound);
    printf("clear+present         : %8.1f fps  %.3f of fill+copy\n", present, present / bound);
    printf("demo frame step       : %8.1f fps  %.3f of clear+present (target >= 0.90)\n", demo,
           demo / present);
    return 0;
}
