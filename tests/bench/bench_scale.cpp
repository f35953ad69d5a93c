// Benchmark of the scaled conversion (not a test): a 640x480 frame into
// 640k x 480k pixels at k = 1, 2, 4, at every instruction-set level this
// processor runs, for 32-, 24- and 16-bit screens, beside memset and memcpy
// of the same output bytes. Prints bytes written per ns, then each
// conversion's rate as a share of memcpy's (medians of the repetitions).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ptc_format.h"
#include "ptc_format_level.h"

namespace {

// The output buffers are sized for a factor of 4 at 4 bytes a pixel, so a larger factor here needs
// larger buffers too.
const int frame_width = 640, frame_height = 480;
const int factors[] = {1, 2, 3, 4};

struct bench_format {
    const char *name;
    ptc_format format;
};

// The first two formats have the same pixel size, so the summary sets both against the same 32-bit
// memset and memcpy runs.
const bench_format bench_formats[] = {
    {"xrgb8888", ptc_format_xrgb8888},
    {"xbgr8888", ptc_format_xbgr8888},
    {"rgb888", ptc_format_rgb888},
    {"rgb565", ptc_format_rgb565},
};

// Indexed by ptc_format_level, so the order must follow that enum, and a level past the third
// would read beyond the array.
const char *const level_names[] = {"plain", "sse2", "avx2"};

std::vector<uint32_t> frame(static_cast<size_t>(frame_width) * frame_height);
// Output and a second buffer for memcpy's source, each as large as the
// largest output, 32-byte aligned as a shared image is.
std::vector<unsigned char> out_buffer(static_cast<size_t>(frame_width) * 4 * frame_height * 4 * 4 +
                                      32);
// Takes its size from out_buffer, which must therefore stay defined above it: globals in one
// source file are initialised in order of definition.
std::vector<unsigned char> copy_buffer(out_buffer.size());

// Rounds the start of the buffer up to a multiple of 32. An address 8 past a boundary moves on by
// 24; the outer % 32 turns the 32 of an already aligned address into 0. At most 31 bytes are
// skipped, which the 32 spare bytes in the buffer cover.
unsigned char *aligned(std::vector<unsigned char> &v) {
    return v.data() + (32 - reinterpret_cast<uintptr_t>(v.data()) % 32) % 32;
}

// At 3 bytes a pixel and k = 2 this is 1280 * 3 * 960 = 3686400 bytes. The leading cast keeps the
// whole product in size_t.
size_t output_bytes(int bytes_per_pixel, int k) {
    return static_cast<size_t>(frame_width) * k * bytes_per_pixel * frame_height * k;
}

// The counter is multiplied by the iteration count and divided by the elapsed seconds; the 1e-9
// turns bytes per second into bytes per ns.
void set_rate(benchmark::State &state, size_t bytes) {
    state.counters["bytes_per_ns"] = benchmark::Counter(
        static_cast<double>(bytes) * 1e-9, benchmark::Counter::kIsIterationInvariantRate);
}

void scaled(benchmark::State &state, ptc_format f, ptc_format_level level, int k) {
    ptc_format_level_force(level);
    // Output rows are packed with no padding, so pitch * 480 * k is exactly the byte count the
    // memset and memcpy runs use.
    const size_t pitch = static_cast<size_t>(frame_width) * k * ptc_format_bytes(f);
    unsigned char *dst = aligned(out_buffer);
    for (auto _ : state) {
        ptc_format_convert_scaled(f, frame.data(), frame_width, frame_width, frame_height, k, dst,
                                  pitch);
        // Makes the compiler treat the output as read, so the stores of a pass can't be dropped.
        benchmark::ClobberMemory();
    }
    // The forced level outlasts the loop, so it is put back to the best one for whatever runs
    // next.
    ptc_format_level_force(ptc_format_level_best());
    set_rate(state, pitch * frame_height * k);
}

void memset_same(benchmark::State &state, size_t bytes) {
    unsigned char *dst = aligned(out_buffer);
    int value = 0x12;
    for (auto _ : state) {
        memset(dst, value, bytes);
        // Alternates 0x12 and 0x13, so each pass stores a byte that differs from the last.
        value ^= 1;
        benchmark::ClobberMemory();
    }
    set_rate(state, bytes);
}

void memcpy_same(benchmark::State &state, size_t bytes) {
    unsigned char *dst = aligned(out_buffer);
    const unsigned char *src = aligned(copy_buffer);
    for (auto _ : state) {
        memcpy(dst, src, bytes);
        benchmark::ClobberMemory();
    }
    set_rate(state, bytes);
}

// The name is also the key under which main looks up the rate, as in "scaled/rgb565/sse2/k2", so
// both sides must build it here.
std::string scaled_name(const bench_format &f, int level, int k) {
    return std::string("scaled/") + f.name + "/" + level_names[level] + "/k" + std::to_string(k);
}

std::string same_name(const char *what, int bytes_per_pixel, int k) {
    return std::string(what) + "/" + std::to_string(8 * bytes_per_pixel) + "bit/k" +
           std::to_string(k);
}

void register_all() {
    auto repeat = [](benchmark::internal::Benchmark *b) {
        // The reporter keeps only medians, which exist only because the runs are repeated.
        b->Repetitions(5)->ReportAggregatesOnly(true)->MinTime(0.05);
    };
    for (int bytes : {4, 3, 2})
        for (int k : factors) {
            const size_t n = output_bytes(bytes, k);
            repeat(benchmark::RegisterBenchmark(same_name("memset", bytes, k).c_str(), memset_same,
                                                n));
            repeat(benchmark::RegisterBenchmark(same_name("memcpy", bytes, k).c_str(), memcpy_same,
                                                n));
        }
    for (const bench_format &f : bench_formats)
        for (int level = ptc_format_level_plain; level <= ptc_format_level_best(); level++)
            for (int k : factors)
                repeat(benchmark::RegisterBenchmark(scaled_name(f, level, k).c_str(), scaled,
                                                    f.format, static_cast<ptc_format_level>(level),
                                                    k));
}

// Prints as usual and keeps each benchmark's median rate for the summary.
class bench_reporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> rate;
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        // function_name is the registered name without the suffixes for repetitions, minimum time
        // or aggregate, so it matches the keys main builds.
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                rate[run.run_name.function_name] = run.counters.at("bytes_per_ns");
    }
};

}  // namespace

int main(int argc, char **argv) {
    // Fills the frame with varied 24-bit pixels, the top byte clear: pixel 1 is 0x3779b1.
    for (size_t i = 0; i < frame.size(); i++)
        frame[i] = static_cast<uint32_t>(i * 2654435761u) & 0xffffff;
    memset(out_buffer.data(), 0, out_buffer.size());
    memset(copy_buffer.data(), 1, copy_buffer.size());
    register_all();
    benchmark::Initialize(&argc, argv);
    bench_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::map<std::string, double> &rate = reporter.rate;
    printf("\nbytes written per ns (median), and as a share of memcpy of the same bytes\n");
    printf("%-10s %-3s %7s %7s", "format", "k", "memset", "memcpy");
    for (int level = ptc_format_level_plain; level <= ptc_format_level_best(); level++)
        printf(" %15s", level_names[level]);
    printf("\n");
    for (const bench_format &f : bench_formats)
        for (int k : factors) {
            const int bytes = ptc_format_bytes(f.format);
            // A benchmark left out by a command-line filter has no entry, and operator[] then
            // yields 0; the test of copy below avoids dividing by it.
            const double set = rate[same_name("memset", bytes, k)];
            const double copy = rate[same_name("memcpy", bytes, k)];
            printf("%-10s %-3d %7.2f %7.2f", f.name, k, set, copy);
            for (int level = ptc_format_level_plain; level <= ptc_format_level_best(); level++) {
                const double r = rate[scaled_name(f, level, k)];
                printf(" %7.2f (%4.0f%%)", r, copy > 0 ? 100 * r / copy : 0.0);
            }
            printf("\n");
        }
    benchmark::Shutdown();
    return 0;
}
