// Timing loops the benchmarks share.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <vector>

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

// The frame's own value each time, so no frame can be skipped as a repeat.
inline uint32_t bench_value(uint32_t i) {
    return (i * 0x010203u) & 0xffffffu;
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
