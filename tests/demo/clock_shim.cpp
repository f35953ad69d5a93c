// Test-only preload: pins the two wall clocks the demo reads. time() stays at
// a fixed base second and gettimeofday() reads KELVRA_CLOCK_READING seconds
// (e.g. "40.999999") past it, so the demo's packed clock shows exactly that
// reading from the first frame on.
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
