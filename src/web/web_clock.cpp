// The C library's wall clock in the web program: the browser's clock with
// microseconds, performance.timeOrigin + performance.now(), where
// Emscripten's own time and gettimeofday read Date.now() in whole
// milliseconds. They are defined here in C, so they take the place of the C
// library's whatever that library implements them with (JavaScript in older
// Emscripten, C in newer); the build checks that they did
// (build/web_clock_check.cmake). Both read the one clock, so the second that
// time() tells is the one gettimeofday() is in. The browser's main thread
// only; never fails.
#include <emscripten.h>
#include <sys/time.h>

#include <cmath>
#include <ctime>

// Microseconds since 1970, whole.
EM_JS(double, web_clock_usec, (),
      { return Math.floor((performance.timeOrigin + performance.now()) * 1000); });

extern "C" int gettimeofday(struct timeval *tv, void *) {
    double usec = web_clock_usec();
    double sec = std::floor(usec / 1e6);
    tv->tv_sec = static_cast<time_t>(sec);
    tv->tv_usec = static_cast<suseconds_t>(usec - sec * 1e6);
    return 0;
}

extern "C" time_t time(time_t *t) {
    auto sec = static_cast<time_t>(std::floor(web_clock_usec() / 1e6));
    if (t) *t = sec;
    return sec;
}
