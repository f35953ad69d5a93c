// Benchmark of the renderer (not a test): a whole frame of the cube (clear and
// render) over a sweep of angles, the render alone, the clear alone, and the
// fill rate of large triangles beside a memset of the same bytes. Prints the
// render's share of a clear, and each large triangle's rate beside memset's,
// which the fill aims to keep at 80% at least.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "demo.h"
#include "object.h"
#include "raster.h"
#include "render.h"
#include "screen.h"
#include "test_frame.h"

namespace {

test_frame bench_frame;  // no guards: the canvas is the frame buffer, rows packed

void bench_setup() {
    test_frame_init(&bench_frame, 640, 480, 0, 0);
    object_load(&the_object);
}

// The angle of frame i: about four turns over 2000 frames, every orientation.
double bench_angle(int64_t i) {
    return static_cast<double>(i % 2000) * 0.0125;
}

void frame(benchmark::State &state) {
    int64_t i = 0;
    for (auto _ : state) {
        demo_draw(bench_angle(i++));
        benchmark::ClobberMemory();
    }
}

// The same sweep without the clear: the cube drawn over the previous frame.
void render(benchmark::State &state) {
    int64_t i = 0;
    for (auto _ : state) {
        double angle = bench_angle(i++);
        the_object.rotation.x = the_object.rotation.y = the_object.rotation.z = angle;
        render_object(&the_object);
        benchmark::ClobberMemory();
    }
}

void clear(benchmark::State &state) {
    for (auto _ : state) {
        screen_clear(0);
        benchmark::ClobberMemory();
    }
}

// Large triangles: half of the frame buffer, and one whose visible part is
// all of it (the rest is clipped away).
const triangle bench_triangles[] = {
    {{{0, 0}, {639, 0}, {0, 480}}, 0x123456},
    {{{0, 0}, {1280, 0}, {0, 960}}, 0x654321},
};

int64_t bench_covered(const triangle *t) {
    screen_clear(0);
    fill_triangle(t);
    int64_t n = 0;
    for (uint32_t p : bench_frame.canvas)
        n += p != 0;
    return n;
}

void fill(benchmark::State &state) {
    const triangle *t = &bench_triangles[state.range(0)];
    int64_t pixels = bench_covered(t);
    for (auto _ : state) {
        fill_triangle(t);
        benchmark::ClobberMemory();
    }
    state.counters["pixels_per_ns"] = benchmark::Counter(
        static_cast<double>(pixels) * 1e-9, benchmark::Counter::kIsIterationInvariantRate);
}

void memset_same(benchmark::State &state) {
    int64_t pixels = bench_covered(&bench_triangles[state.range(0)]);
    int value = 0x12;
    for (auto _ : state) {
        memset(bench_frame.canvas.data(), value, static_cast<size_t>(pixels) * sizeof(uint32_t));
        value ^= 1;
        benchmark::ClobberMemory();
    }
    state.counters["pixels_per_ns"] = benchmark::Counter(
        static_cast<double>(pixels) * 1e-9, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(frame);
BENCHMARK(render);
BENCHMARK(clear);
BENCHMARK(fill)->Arg(0)->Arg(1);
BENCHMARK(memset_same)->Arg(0)->Arg(1);

// Prints as usual and keeps each run's time per iteration for the ratios.
class bench_reporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ns;
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Iteration)
                ns[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
};

}  // namespace

int main(int argc, char **argv) {
    bench_setup();
    benchmark::Initialize(&argc, argv);
    bench_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::map<std::string, double> &ns = reporter.ns;
    if (ns.count("render") && ns.count("clear"))
        printf("render / clear: %.1f%%\n", 100 * ns["render"] / ns["clear"]);
    for (const char *arg : {"0", "1"}) {
        std::string f = std::string("fill/") + arg, m = std::string("memset_same/") + arg;
        if (ns.count(f) && ns.count(m))
            printf("%s rate / memset rate: %.1f%% (aim: at least 80%%)\n", f.c_str(),
                   100 * ns[m] / ns[f]);
    }
    benchmark::Shutdown();
    return 0;
}
