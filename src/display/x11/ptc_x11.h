// The X layer of the kit variants that show the picture in a window (the
// windowed and the desktop variant): the connection, MIT-SHM shared images
// with a proved attach and completion-gated reuse, the window with its
// identity and the window manager's close request, and the input poll.
// One thread; one connection per process (the error handlers are global).
//
// Endings: once ptc_x11_open has succeeded, an X protocol error (say, the
// window destroyed by another client) ends the process with status 1 and one
// line on stderr, and so does a dead server or a cut connection, never
// SIGPIPE (ignored from the open on, unless the program handles it). Every segment is marked for
// removal as soon as the process has attached it, so no ending leaves one.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include "ptc_format.h"

struct ptc_x11 {
    Display *display;
    int screen;
    Visual *visual;
    int depth;
    ptc_format format;
    int completion_type;
    Atom wm_protocols, wm_delete_window;
};

struct ptc_x11_image {
    XImage *image;  // data is the shared segment; rows bytes_per_line apart
    XShmSegmentInfo shm;
    bool mapped;    // shmat done here (the segment is then marked for removal)
    bool attached;  // the server has attached the segment
    bool pending;   // put, its completion not yet received
};

// Opens the default display. True: a TrueColor screen in a listed format with
// MIT-SHM. False: nothing is left open.
bool ptc_x11_open(ptc_x11 *x);
// Closes the connection (free the images and windows first).
void ptc_x11_close(ptc_x11 *x);

// Makes count shared images of width x height pixels, each attached by the
// server and the attach proved (the server reads back random pixels the
// image holds). False: the server cannot read our segments (another IPC
// namespace, a remote display) or a resource ran out; what was made is freed.
// Blocks for one round trip per image.
bool ptc_x11_make_images(ptc_x11 *x, ptc_x11_image *images, int count, int width, int height);
// Waits for the pending puts, then detaches and frees the images.
void ptc_x11_free_images(ptc_x11 *x, ptc_x11_image *images, int count);

// Blocks until the server has finished reading the image (its completion
// event), leaving every other event queued. Call before writing the image.
void ptc_x11_wait(ptc_x11 *x, ptc_x11_image *img);
// Puts the width x height block at (src_x, src_y) of the image at (dst_x,
// dst_y) in the window, asking for its completion. Not flushed.
void ptc_x11_put(ptc_x11 *x, Window window, GC gc, ptc_x11_image *img, int src_x, int src_y,
                 int dst_x, int dst_y, int width, int height);

// A window on the default screen with a black background, named title for
// the window manager and task bars (WM_NAME, _NET_WM_NAME, WM_CLASS with the
// program's name, _NET_WM_PID, WM_CLIENT_MACHINE), taking part in
// WM_DELETE_WINDOW, selecting key presses and the events of event_mask.
// Not mapped.
Window ptc_x11_create_window(ptc_x11 *x, const char *title, int left, int top, int width,
                             int height, long event_mask);

// Takes at most one pending key press or client message without waiting
// (flushing the output first). True: *event holds it.
bool ptc_x11_next_input(ptc_x11 *x, XEvent *event);
// True for Escape and for the window manager's close request.
bool ptc_x11_is_quit(const ptc_x11 *x, const XEvent &event);
