/*
 * Display calls reduced to bookkeeping in shared globals: arguments are ignored, and counts carry
 * on across opens and closes until a reset.
 */
#include "ptc_memory.h"

#include "ptc.h"
#include "ptc_quit.h"
#include "screen.h"

int ptc_memory_open_result = 1;
int ptc_memory_opens;
time_t ptc_memory_epoch_at_open;
int ptc_memory_presents;
int ptc_memory_escape_at = -1;
int ptc_memory_closes;

void ptc_memory_reset() {
    ptc_memory_open_result = 1;
    ptc_memory_opens = 0;
    ptc_memory_epoch_at_open = 0;
    ptc_memory_presents = 0;
    ptc_memory_escape_at = -1;
    ptc_memory_closes = 0;
}

int ptc_open_display(const char *, int, int) {
    ptc_memory_opens++;
    ptc_memory_epoch_at_open = screen_epoch;
    return ptc_memory_open_result;
}

int ptc_present_frame(const uint32_t *) {
    // Compares the count from before this call, so 0 quits in the first present and 2 in the
    // third, that frame already counted.
    if (ptc_memory_presents++ == ptc_memory_escape_at) ptc_quit();
    return 1;
}

void ptc_close_display() {
    ptc_memory_closes++;
}
