#include "demo.h"

#include <sys/time.h>

#include "object.h"
#include "ptc.h"
#include "render.h"
#include "screen.h"

enum : uint32_t {
    demo_time_shift = 20,
    demo_time_usec_mask = 0xFFFFF,
    demo_time_usec_per_sec = 1000000,
    demo_time_last_second = 40,  // the run ends at the first reading past it
};

demo_time demo_time_now() {
    timeval tv;
    gettimeofday(&tv, nullptr);
    return demo_time_pack(static_cast<uint32_t>(tv.tv_sec - screen_epoch),
                          static_cast<uint32_t>(tv.tv_usec));
}

demo_time demo_time_pack(uint32_t seconds, uint32_t usec) {
    return (seconds << demo_time_shift) | usec;
}

int demo_time_ended(demo_time now) {
    return (now >> demo_time_shift) > demo_time_last_second;
}

double demo_time_seconds(demo_time v) {
    return (v >> demo_time_shift) + (v & demo_time_usec_mask) / 1000000.0;
}

demo_time demo_time_interval(demo_time start, demo_time end) {
    uint32_t seconds = (end >> demo_time_shift) - (start >> demo_time_shift);
    uint32_t usec = end & demo_time_usec_mask;
    uint32_t start_usec = start & demo_time_usec_mask;
    // A plain subtraction of the packed words would borrow 2^20 units from
    // the seconds field where a second holds only 10^6 of them.
    if (usec < start_usec) {
        seconds -= 1;
        usec += demo_time_usec_per_sec;
    }
    usec -= start_usec;
    return ((seconds & 0xFFF) << demo_time_shift) | usec;
}

double demo_angle(demo_time now) {
    // The reading's time in seconds, so the cube turns at one radian per
    // second with no jump at the second boundaries.
    return demo_time_seconds(now);
}

void demo_draw(double angle) {
    screen_clear(0);
    the_object.rotation.x = angle;
    the_object.rotation.y = angle;
    the_object.rotation.z = angle;
    render_object(&the_object);
}

int demo_frame() {
    demo_time now = demo_time_now();
    demo_draw(demo_angle(now));
    if (demo_time_ended(now)) return 1;
    ptc_present_frame(screen_pixels);
    return 0;
}
