// Benchmark of the windowed kit's present (not a test): frames per second of
// screen_clear + ptc_present_frame of a 640x480 frame on two displays (depth
// 24 and depth 16, conversion included), as ratios to two loops with no
// display that write the same bytes twice: fill+copy (the project's own
// clear, then a memcpy into a second buffer) and memset+memcpy (glibc's
// memset instead of the clear: the machine's memory bound, which the
// project's clear does not reach). The four loops run in interleaved rounds, in a different order
// each round, so a slow spell of the machine lands on all of them; each ratio is taken within its
// round and the median over the rounds is reported.
//
//   bench_present DISPLAY_DEPTH24 DISPLAY_DEPTH16 [SECONDS [ROUNDS]]
//
// tests/bench/bench_present.sh starts the two Xvfbs and runs it.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench.h"
#include "ptc.h"
#include "screen.h"

int main(int argc, char **argv) {
    bench_args args;
    if (!bench_parse(argc, argv, "bench_present", "DISPLAY_DEPTH24 DISPLAY_DEPTH16", "SECONDS", 1,
                     7, &args))
        return 2;
    const double seconds = args.amount;
    const int rounds = args.rounds;
    if (!bench_open(argv[1])) {  // allocates the frame buffer the bound uses too
        fprintf(stderr, "bench_present: cannot open %s\n", argv[1]);
        return 1;
    }
    ptc_close_display();

    size_t bytes = static_cast<size_t>(bench_width) * bench_height * 4;
    std::vector<unsigned char> copy(bytes);
    unsigned char *volatile dst = copy.data();
    std::vector<double> bounds, memory, depth24, depth16;
    for (int round = 0; round < rounds; round++) {
        double rate[4];  // fill+copy, depth 24, depth 16, memset+memcpy
        for (int k = 0; k < 4; k++) {
            int which = (round + k) % 4;
            if (which == 0)
                rate[0] = bench_rate(seconds, [&](uint32_t i) {
                    screen_clear(bench_value(i));
                    memcpy(dst, screen_pixels, bytes);
                });
            else if (which == 3)
                rate[3] = bench_rate(seconds, [&](uint32_t i) {
                    memset(screen_pixels, static_cast<int>(bench_value(i) & 0xff), bytes);
                    memcpy(dst, screen_pixels, bytes);
                });
            else
                rate[which] = bench_present_rate("bench_present", argv[which], seconds);
        }
        printf(
            "round %d: fill+copy %7.1f fps, memset+memcpy %7.1f fps, depth 24 %7.1f fps, depth 16 "
            "%7.1f fps\n",
            round + 1, rate[0], rate[3], rate[1], rate[2]);
        bounds.push_back(rate[0]);
        depth24.push_back(rate[1]);
        depth16.push_back(rate[2]);
        memory.push_back(rate[3]);
    }

    printf("frame 640x480, %.1f s a loop, %d interleaved rounds\n", seconds, rounds);
    printf("fill+copy, no display: median %.1f fps; memset+memcpy: median %.1f fps\n",
           bench_median(bounds), bench_median(memory));
    bench_print_ratio("present, depth 24 / fill+copy", depth24, bounds, 0.62);
    bench_print_ratio("present, depth 16 / fill+copy", depth16, bounds, 0.70);
    bench_print_ratio("present, depth 24 / memset+memcpy", depth24, memory, 0);
    bench_print_ratio("present, depth 16 / memset+memcpy", depth16, memory, 0);
    bench_print_ratio("fill+copy / memset+memcpy", bounds, memory, 0);
    return 0;
}
