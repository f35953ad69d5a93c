// The Windows kit's present against the other way GDI offers, in one run on
// one window (the kit's own, at x2 on 1920x1080): the kit's scaled
// conversion into a DIB section and BitBlt, against StretchDIBits of the
// frame with GDI scaling (COLORONCOLOR, exact under wine). Both pump the
// window's messages each frame, as the kit does.
//   bench_win32 [SECONDS [ROUNDS]]   (default 1 s, 7 rounds, interleaved)
// Cross-built with the program (target bench_win32); tests/bench/bench_windows.sh
// runs it under wine on a private Xvfb.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "demo.h"
#include "object.h"
#include "ptc.h"
#include "screen.h"

namespace {

double bench_now() {
    LARGE_INTEGER t, f;
    QueryPerformanceCounter(&t);  // an interval timer: the wall clock is not needed here
    QueryPerformanceFrequency(&f);
    return static_cast<double>(t.QuadPart) / static_cast<double>(f.QuadPart);
}

void bench_pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// Frames per second of present() over the given seconds, after a short
// warm-up.
template <typename F>
double bench_rate(double seconds, F present) {
    for (int i = 0; i < 20; i++)
        present();
    GdiFlush();
    long frames = 0;
    double start = bench_now(), now = start;
    while (now - start < seconds) {
        present();
        frames++;
        if (frames % 16 == 0) now = bench_now();
    }
    GdiFlush();
    return static_cast<double>(frames) / (bench_now() - start);
}

double bench_median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
    double seconds = argc > 1 ? atof(argv[1]) : 1;
    int rounds = argc > 2 ? atoi(argv[2]) : 7;
    if (seconds <= 0 || rounds <= 0) {
        fputs("usage: bench_win32 [SECONDS [ROUNDS]] (both positive)\n", stderr);
        return 2;
    }
    if (!screen_open(640, 480)) return 1;
    object_load(&the_object);
    demo_draw(0.5);  // a real frame: the cube on black
    HWND window = FindWindowA("Kelvra", demo_title);
    if (!window) {
        fputs("bench_win32: the kit's window is not found\n", stderr);
        return 1;
    }
    RECT client;
    GetClientRect(window, &client);
    const int k = std::min(client.right / 640, client.bottom / 480);
    const int x = (client.right - 640 * k) / 2, y = (client.bottom - 480 * k) / 2;

    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = 640;
    info.bmiHeader.biHeight = -480;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    auto stretch = [&]() {
        HDC dc = GetDC(window);
        SetStretchBltMode(dc, COLORONCOLOR);
        StretchDIBits(dc, x, y, 640 * k, 480 * k, 0, 0, 640, 480, screen_pixels, &info,
                      DIB_RGB_COLORS, SRCCOPY);
        ReleaseDC(window, dc);
        bench_pump();
    };
    auto kit = [&]() { ptc_present_frame(screen_pixels); };

    std::vector<double> kit_rates, stretch_rates, ratios;
    for (int r = 0; r < rounds; r++) {
        double a = bench_rate(seconds, kit);
        double b = bench_rate(seconds, stretch);
        kit_rates.push_back(a);
        stretch_rates.push_back(b);
        ratios.push_back(a / b);
        printf("round %d: DIB section + BitBlt %.0f fps, StretchDIBits %.0f fps (ratio %.3f)\n",
               r + 1, a, b, a / b);
    }
    printf(
        "x%d on %ldx%ld: DIB section + BitBlt median %.0f fps, StretchDIBits median %.0f fps, "
        "median ratio %.3f\n",
        k, client.right, client.bottom, bench_median(kit_rates), bench_median(stretch_rates),
        bench_median(ratios));
    ptc_close_display();
    return 0;
}
