// The fullscreen kit's decisions and arithmetic, apart from X so that they can
// be tested anywhere: which video mode to use and where the picture goes,
// drawing into screen memory through its line pitch, and the started
// process's part after the fork: signals, waiting, its exit status.
#pragma once

#include <signal.h>
#include <sys/types.h>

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

// Waits for child `pid` to end (through interrupted waits) and returns the
// started process's status: 0 when the child exited, whatever its status; 255
// when a signal ended it or it cannot be waited for. The child
// is left unreaped, so that its pid cannot go to another process while
// signals may still be passed on to it; the caller's end reaps it.
int ptc_fullscreen_wait(pid_t pid);

// The signals that end a program from its terminal or from outside: SIGINT,
// SIGQUIT, SIGHUP, SIGTERM. The started process must not die of them while
// the demo's process has the screen, or no one is left to restore it.
// SIGKILL cannot be handled at all; see ptc_fullscreen.cpp.
struct ptc_fullscreen_signals {
    struct sigaction actions[4];  // as they were, in the order above
    sigset_t mask;                // the calling thread's, as it was
};

// Before the fork: holds the four in the calling thread and handles them,
// keeping what was there in *saved. One that comes before the fork has
// returned is passed on by ptc_fullscreen_wait_then_exit.
void ptc_fullscreen_signals_catch(ptc_fullscreen_signals *saved);

// In the demo's process (or after a failed fork): the actions and the mask as
// they were, so that it dies of the four as any program does, and one that
// was ignored (under nohup, say) stays ignored.
void ptc_fullscreen_signals_restore(const ptc_fullscreen_signals *saved);

// The started process's part, after ptc_fullscreen_signals_catch and the
// fork: passes each of the four on to `child` until it ends, waits for it
// (ptc_fullscreen_wait), then calls restore(arg) with the four held, so that
// further ones neither end nor interrupt it, and ends the process with
// _exit and the status from ptc_fullscreen_wait.
[[noreturn]] void ptc_fullscreen_wait_then_exit(pid_t child, const ptc_fullscreen_signals *saved,
                                                void (*restore)(void *), void *arg);
