// The packed demo clock and the frame step.
#pragma once

#include "demo_types.h"

demo_time demo_time_now();  // meaningful after screen_open
// The reading at seconds (modulo 4096) and usec (below 1,000,000) past the epoch.
demo_time demo_time_pack(uint32_t seconds, uint32_t usec);
double demo_time_seconds(demo_time v);  // a reading, or the difference of two
// End - start of two readings as a true interval, modulo 4096 s.
demo_time demo_time_interval(demo_time start, demo_time end);

// 1 when the run is over at reading now: its frame is not shown.
int demo_time_ended(demo_time now);

// The cube's angle (radians, about all three axes) at reading now: one
// radian per second of the reading. The frame step and every tool that must
// show the demo's picture at a reading take it from here.
double demo_angle(demo_time now);

// The mixing rate (Hz) the demo asks of the sound library; a recording of the
// music decodes at the same rate.
enum { demo_mix_rate = 44100 };

// Clears the frame buffer to black, turns the_object by angle (radians) about
// all three axes and renders it. The frame step draws through this, and so
// does every tool that must show exactly the demo's picture.
void demo_draw(double angle);

// 0: frame shown, go on. 1: the end has come (rendered, not shown).
int demo_frame();
