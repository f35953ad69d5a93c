// A display kit for tests: no display, frames counted in memory, Escape
// scripted. Links in place of a real kit variant.
#pragma once

#include <ctime>

extern int ptc_memory_open_result;       // what ptc_open_display returns
extern int ptc_memory_opens;             // calls of ptc_open_display
extern time_t ptc_memory_epoch_at_open;  // screen_epoch seen inside the open
extern int ptc_memory_presents;          // calls of ptc_present_frame
extern int ptc_memory_escape_at;         // present number that "presses" Escape, -1 never
extern int ptc_memory_closes;

void ptc_memory_reset();
