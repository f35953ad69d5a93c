// Timing loops the benchmarks share.
#pragma once

#include <cstdint>
#include <ctime>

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
