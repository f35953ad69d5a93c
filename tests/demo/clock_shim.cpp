// Test-only preload: pins the two wall clocks the demo reads. time() stays at
// a fixed base second and gettimeofday() reads KELVRA_CLOCK_READING seconds
// (e.g. "40.999999") past it, so the demo's packed clock shows exactly that
// reading from the first frame on.
// Under wine every Windows wall clock (GetSystemTime*AsFileTime, and the C
// runtime's time and gettimeofday over them) reads clock_gettime's real-time
// clocks, which are pinned at the same instant as gettimeofday: there the
// demo sees the reading's fraction of a second. The other clocks (monotonic,
// CPU time) stay real.
#include <dlfcn.h>
#include <sys/time.h>

#include <cstdlib>
#include <ctime>

static const time_t clock_shim_base = 2000000000;

static void clock_shim_reading(long *seconds, long *usec) {
    const char *text = getenv("KELVRA_CLOCK_READING");
    *seconds = 0;
    *usec = 0;
    if (!text) return;
    char *end = nullptr;
    *seconds = strtol(text, &end, 10);
    if (*end == '.') {
        // Up to six digits of microseconds, right-padded: ".25" is 250000.
        long scale = 100000;
        for (const char *p = end + 1; *p >= '0' && *p <= '9' && scale > 0; p++, scale /= 10)
            *usec += (*p - '0') * scale;
    }
}

extern "C" time_t time(time_t *out) noexcept {
    if (out) *out = clock_shim_base;
    return clock_shim_base;
}

extern "C" int gettimeofday(struct timeval *tv, void *) noexcept {
    long seconds, usec;
    clock_shim_reading(&seconds, &usec);
    tv->tv_sec = clock_shim_base + seconds;
    tv->tv_usec = usec;
    return 0;
}

extern "C" int clock_gettime(clockid_t id, struct timespec *ts) noexcept {
    if (id == CLOCK_REALTIME || id == CLOCK_REALTIME_COARSE) {
        long seconds, usec;
        clock_shim_reading(&seconds, &usec);
        ts->tv_sec = clock_shim_base + seconds;
        ts->tv_nsec = usec * 1000;
        return 0;
    }
    using clock_fn = int (*)(clockid_t, struct timespec *);
    static const auto real = reinterpret_cast<clock_fn>(dlsym(RTLD_NEXT, "clock_gettime"));
    return real ? real(id, ts) : -1;
}
