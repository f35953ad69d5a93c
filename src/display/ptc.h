// The display kit: one narrow interface, its variants (windowed and desktop
// over MIT-SHM, fullscreen over XFree86-DGA, console over KMS, memory without
// a display, web on a page's canvas, win32 on Windows). The program links
// exactly one of them.
// Used from one thread only. Before an open (or after a failed one) present
// does nothing and returns 1, and close does nothing.
#pragma once

#include <cstdint>

extern "C" {

// Non-zero: open, showing a width x height picture. Zero: nothing left open.
// The fullscreen and console variants fork: the caller goes on in the child,
// while the starting process waits for it and ends with a status of its own.
int ptc_open_display(const char *title, int width, int height);

// Shows width * height 0x00RRGGBB pixels (rows packed), then takes at most one
// pending input event without waiting. Escape, or the window manager's close
// request, calls ptc_cleanup_callback; should that return, the kit closes and
// exits with status 0. Returns 1. May block: the windowed variant first waits
// for the server to finish reading an earlier frame from the same image, the
// console variant for the frame's flip onto the screen.
int ptc_present_frame(const uint32_t *pixels);

// Restores the screen and frees what the kit holds.
void ptc_close_display();

// Supplied by the program, called on Escape. The demo's never returns; the
// kits still cope with one that does (not declared noreturn for that reason).
void ptc_cleanup_callback();
}
