// Benchmark of the whole frame step (not a test): frames per second of
// demo_frame (clock, clear, cube, present) on two displays (depth 24 and
// depth 16), beside a loop that only clears and presents on the same display
// and one that only fills and copies the same bytes with no display (the
// memory bound). The loops run in interleaved rounds, each ratio is taken
// within its round, and the median over the rounds is reported.
//
//   bench_demo DISPLAY_DEPTH24 DISPLAY_DEPTH16 [FRAMES [ROUNDS]]
//
// tests/bench/bench_demo.sh starts the two Xvfbs and runs it.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench.h"
#include "demo.h"
#include "object.h"
#include "ptc.h"
#include "screen.h"

namespace {

struct bench_depth {
    std::vector<double> demo, present;  // frames per second, one a round
};

}  // namespace

int main(int argc, char **argv) {
    bench_args args;
    if (!bench_parse(argc, argv, "bench_demo", "DISPLAY_DEPTH24 DISPLAY_DEPTH16", "FRAMES", 3000, 5,
                     &args))
        return 2;
    const int frames = static_cast<int>(args.amount), rounds = args.rounds;
    if (!bench_open(argv[1])) return 1;  // allocates the frame buffer the bound uses too
    ptc_close_display();
    object_load(&the_object);

    size_t bytes = 640 * 480 * 4;
    std::vector<unsigned char> copy(bytes);
    unsigned char *volatile dst = copy.data();
    bench_depth depths[2];
    std::vector<double> bounds;
    for (int round = 0; round < rounds; round++) {
        double bound = 0;
        // The bound first in odd rounds, last in even ones; the two
        // displays likewise swap places.
        auto measure_bound = [&] {
            bound = bench_rate_frames(frames, [&](uint32_t i) {
                screen_clear(bench_value(i));
                memcpy(dst, screen_pixels, bytes);
            });
        };
        double demo[2], present[2];
        if (round % 2 == 0) measure_bound();
        for (int k = 0; k < 2; k++) {
            int d = (round + k) % 2;
            if (!bench_open(argv[1 + d])) {
                fprintf(stderr, "bench_demo: cannot open %s\n", argv[1 + d]);
                return 1;
            }
            present[d] = bench_rate_frames(frames, [](uint32_t i) {
                screen_clear(bench_value(i));
                ptc_present_frame(screen_pixels);
            });
            // The epoch moves up before each loop so the clock never reaches
            // the demo's end during the benchmark.
            screen_epoch = time(nullptr);
            demo[d] = bench_rate_frames(frames, [](uint32_t) { demo_frame(); });
            ptc_close_display();
        }
        if (round % 2 == 1) measure_bound();
        printf(
            "round %d: fill+copy %7.1f fps; depth 24 demo %7.1f present %7.1f; depth 16 demo "
            "%7.1f present %7.1f\n",
            round + 1, bound, demo[0], present[0], demo[1], present[1]);
        bounds.push_back(bound);
        for (int d = 0; d < 2; d++) {
            depths[d].demo.push_back(demo[d]);
            depths[d].present.push_back(present[d]);
        }
    }

    printf("frame 640x480, %d frames a loop, %d interleaved rounds\n", frames, rounds);
    const char *names[2] = {"depth 24", "depth 16"};
    for (int d = 0; d < 2; d++) {
        char line[64];
        snprintf(line, sizeof line, "%s demo / fill+copy", names[d]);
        bench_print_ratio(line, depths[d].demo, bounds, 0);
        snprintf(line, sizeof line, "%s clear+present / fill+copy", names[d]);
        bench_print_ratio(line, depths[d].present, bounds, 0);
        snprintf(line, sizeof line, "%s demo / clear+present", names[d]);
        bench_print_ratio(line, depths[d].demo, depths[d].present, 0.90);
    }
    return 0;
}
