// The fullscreen kit's decisions and arithmetic, apart from X so that they can
// be tested anywhere: which video mode to use and where the picture goes,
// drawing into screen memory through its line pitch. The started process's
// part after the fork is the shared guard's (ptc_guard.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "ptc_format.h"

struct ptc_fullscreen_mode {
    int width;
    int height;
};

// Where a width x height picture goes: into video mode `mode` (an index into
// the server's list; switched to unless it is `current`), with its top left
// corner at (x, y) of the visible screen, which is screen_width x
// screen_height.
struct ptc_fullscreen_plan {
    int mode;
    int x;
    int y;
    int screen_width;
    int screen_height;
};

// A mode of exactly width x height wins (the picture then fills it);
// otherwise the picture is centred in the current mode. 0 when neither works:
// the current mode is smaller than the picture, or the list is empty.
int ptc_fullscreen_choose(const ptc_fullscreen_mode *modes, int count, int current, int width,
                          int height, ptc_fullscreen_plan *plan);

// Screen memory as the kit sees it: `base` is the top left pixel of the
// visible screen, rows lie `pitch` bytes apart, `size` bytes are mapped from
// `base` on.
struct ptc_fullscreen_screen {
    unsigned char *base;
    size_t pitch;
    size_t size;
    ptc_format format;
};

// 1 when the plan's visible screen, and with it the picture, lies inside the
// mapped memory and every row fits in the pitch; else 0.
int ptc_fullscreen_fits(const ptc_fullscreen_screen *screen, const ptc_fullscreen_plan *plan);

// Blackens the visible screen (every byte of its rows; nothing past them).
void ptc_fullscreen_clear(const ptc_fullscreen_screen *screen, const ptc_fullscreen_plan *plan);

// Converts width x height packed 0x00RRGGBB pixels into the screen at the
// plan's place. Touches only the picture's bytes.
void ptc_fullscreen_draw(const ptc_fullscreen_screen *screen, const ptc_fullscreen_plan *plan,
                         const uint32_t *pixels, int width, int height);
