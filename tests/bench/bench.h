// What the benchmarks on real displays share: their arguments, the display's
// open, the timing loops and the figures they print.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "ptc.h"
#include "screen.h"

enum { bench_width = 640, bench_height = 480 };  // the demo's frame

// NAME DISPLAY_A DISPLAY_B [AMOUNT [ROUNDS]]: AMOUNT (seconds or frames)
// and ROUNDS default to what the benchmark passes and must be positive.
struct bench_args {
    const char *displays[2];
    double amount;
    int rounds;
};

// False after the usage or the complaint on stderr (exit with status 2
// then); `displays` and `amount` name the arguments in the usage.
inline bool bench_parse(int argc, char **argv, const char *name, const char *displays,
                        const char *amount_name, double amount, int rounds, bench_args *out) {
    if (argc < 3 || argc > 5) {
        fprintf(stderr, "usage: %s %s [%s [ROUNDS]]\n", name, displays, amount_name);
        return false;
    }
    *out = {
        {argv[1], argv[2]}, argc >= 4 ? atof(argv[3]) : amount, argc >= 5 ? atoi(argv[4]) : rounds};
    if (out->amount <= 0 || out->rounds <= 0) {
        fprintf(stderr, "%s: %s and ROUNDS must be positive\n", name, amount_name);
        return false;
    }
    return true;
}

// Opens DISPLAY for the frame: the first time through screen_open, which
// allocates the frame buffer every loop uses, later the display alone.
inline bool bench_open(const char *display) {
    setenv("DISPLAY", display, 1);
    if (!screen_pixels) return screen_open(bench_width, bench_height) != 0;
    return ptc_open_display(demo_title, bench_width, bench_height) != 0;
}

inline double bench_now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Runs frame(i) for a short warm-up, then for the given seconds; returns the
// frames per second of the timed part.
template <typename F>
double bench_rate(double seconds, F frame) {
    uint32_t i = 0;
    double start = bench_now();
    while (bench_now() - start < 0.3)
        frame(i++);
    int frames = 0;
    start = bench_now();
    double now = start;
    while (now - start < seconds) {
        frame(i++);
        frames++;
        now = bench_now();
    }
    return frames / (now - start);
}

// The frame's own value each time, so no frame can be skipped as a repeat.
inline uint32_t bench_value(uint32_t i) {
    return (i * 0x010203u) & 0xffffffu;
}

// The same for a fixed number of frames after a warm-up of a tenth of them.
template <typename F>
double bench_rate_frames(int frames, F frame) {
    uint32_t i = 0;
    for (int k = 0; k < frames / 10; k++)
        frame(i++);
    double start = bench_now();
    for (int k = 0; k < frames; k++)
        frame(i++);
    return frames / (bench_now() - start);
}

// The frames per second of clear and present on DISPLAY through the linked
// kit, after bench_open made the frame buffer; `name` says who cannot open
// it, and the process ends with status 1 then.
inline double bench_present_rate(const char *name, const char *display, double seconds) {
    if (!bench_open(display)) {
        fprintf(stderr, "%s: cannot open %s\n", name, display);
        exit(1);
    }
    double rate = bench_rate(seconds, [](uint32_t i) {
        screen_clear(bench_value(i));
        ptc_present_frame(screen_pixels);
    });
    ptc_close_display();
    return rate;
}

// The median of one figure over the rounds of a run.
inline double bench_median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    if (n == 0) return 0;
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// One line for a loop's rate over a reference's, both measured in every
// round: the median of the rounds' ratios with their spread (the machine's
// noise), the ratio of the best rounds (each loop at its least disturbed),
// and whether the median meets the target (none when target <= 0).
inline void bench_print_ratio(const char *name, const std::vector<double> &rates,
                              const std::vector<double> &reference, double target) {
    std::vector<double> ratios;
    for (size_t r = 0; r < rates.size() && r < reference.size(); r++)
        ratios.push_back(rates[r] / reference[r]);
    if (ratios.empty()) return;
    auto [lo, hi] = std::minmax_element(ratios.begin(), ratios.end());
    double best = *std::max_element(rates.begin(), rates.end()) /
                  *std::max_element(reference.begin(), reference.end());
    double median = bench_median(ratios);
    printf("%-34s median %.3f (rounds %.3f-%.3f), best %.3f", name, median, *lo, *hi, best);
    if (target > 0) printf("  target >= %.2f: %s", target, median >= target ? "met" : "MISSED");
    printf("\n");
}
