// The packed demo clock and the frame step.
#pragma once

#include "demo_types.h"

demo_time demo_time_now();              // meaningful after screen_open
double demo_time_seconds(demo_time v);  // a reading, or the difference of two
// 0: frame shown, go on. 1: the end has come (rendered, not shown).
int demo_frame();
