#include "ptc_wait.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <ctime>

long long ptc_wait_now_ms() {
    // The system call, not the C library's entry, which a preload may replace.
    timespec t = {};
    syscall(SYS_clock_gettime, CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}
