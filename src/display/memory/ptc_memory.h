// The display-less kit: no display at all. Open succeeds (unless told
// otherwise), present shows nothing and counts the frame, close counts.
// Programs that draw the demo's frames for a file (cube_frame, demo_record)
// link it in place of a real variant; tests read and set the counters below
// and can script an Escape. One thread; the counters are plain globals.
#pragma once

#include <ctime>

extern int ptc_memory_open_result;       // what ptc_open_display returns (1)
extern int ptc_memory_opens;             // calls of ptc_open_display
extern time_t ptc_memory_epoch_at_open;  // screen_epoch seen inside the open
extern int ptc_memory_presents;          // calls of ptc_present_frame
extern int ptc_memory_escape_at;         // present number that "presses" Escape, -1 never
extern int ptc_memory_closes;

// Back to the state at start: open succeeds, nothing counted, no Escape.
void ptc_memory_reset();
