// The X11 desktop backend's paced path: the Present extension shows each
// frame on the next vertical blank, from a shared-memory pixmap over the
// image the frame was converted into, so at most one frame is shown per
// refresh and the loop waits for the display instead of burning a core.
// Only what changed since the last frame is converted and copied by the
// server (an update region): the rest of the window shows it already. So a
// frame costs about what the cube covers.
// Used only where the server offers Present, XFixes and shared pixmaps, and
// its clock is seen to tick at open; otherwise the backend keeps its own
// puts.
// One thread; the events it takes are Present's own, every other stays
// queued. Waits are bounded (a hidden window may get no vblank), so the run
// always goes on.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>

#include "ptc_desktop_damage.h"
#include "ptc_desktop_layout.h"
#include "ptc_x11.h"

constexpr int ptc_desktop_present_most = 4;  // images a window may present from

struct ptc_desktop_present {
    bool on;  // pacing through Present
    int opcode;
    XID events;
    int count;
    Pixmap pixmaps[ptc_desktop_present_most];  // over images[i]'s segment
    bool busy[ptc_desktop_present_most];       // presented, not yet idle
    uint32_t serial;                           // of the last present
    bool completing;                           // its completion not yet come
    uint64_t msc;                              // the last vblank's counter seen
    ptc_x11_image *images;
    uint32_t *last;  // the last frame shown (frame_width x frame_height, malloc'd)
    bool last_valid;
    int frame_width, frame_height;
    ptc_desktop_layout layout;  // of the last frame
    bool full;                  // the window lost its picture: show it whole
};

// Turns pacing on for the mapped window when the server can: Present with
// shared pixmaps, and two vblanks that come at a rate (at most a few tenths
// of a second). Blocks that long at most. Selects the window's exposures.
// False: off, nothing held.
bool ptc_desktop_present_open(ptc_x11 *x, Window window, int frame_width, int frame_height,
                              ptc_desktop_present *p);
// Makes the pixmaps over count images (count <= ptc_desktop_present_most);
// nothing when off. False: pacing is off from now on.
bool ptc_desktop_present_attach(ptc_x11 *x, ptc_desktop_present *p, ptc_x11_image *images,
                                int count);
// Waits for the pixmaps to be idle, then frees them (before their images).
void ptc_desktop_present_detach(ptc_x11 *x, ptc_desktop_present *p);
// Shows the frame (frame_width x frame_height 0x00RRGGBB, rows packed) at
// layout l through image i (the images in turn, i the one after the last):
// waits until the server no longer reads image i and for the last frame's
// vblank, converts what changed into the image and presents it on the next
// vblank.
// Not flushed.
void ptc_desktop_present_frame(ptc_x11 *x, ptc_desktop_present *p, Window window, int i,
                               const uint32_t *pixels, const ptc_desktop_layout &l);
// Frees what pacing holds; the window stays.
void ptc_desktop_present_close(ptc_x11 *x, ptc_desktop_present *p, Window window);
