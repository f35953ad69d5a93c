// The desktop display kit: a window that fills the desktop's screen without
// changing it (no video mode switch, no grab, no root), the frame scaled by
// the largest whole factor that fits, centred on black.
//
// Under a window manager the window asks for fullscreen (EWMH) before it is
// mapped, and is created at the frame's size, which most managers restore
// when fullscreen is left (F11); one that keeps the fullscreen size is asked
// for the frame's size once the state has gone. Out of fullscreen the window
// is never smaller than the frame (its minimum size). With no manager it is
// placed over the primary monitor itself, and F11 moves it. Managers may
// come and go during the run: the root's _NET_SUPPORTING_WM_CHECK and the
// check window's destruction are watched, and F11 takes the way that works
// at the time. Its size is followed through ConfigureNotify: the next frame
// takes the new factor and place, and the window is cleared to black first,
// so no stale picture stays in the borders. The picture, and so the images,
// never grow beyond the screen's size, however large the window.
//
// As in the windowed kit, three shared images of the picture's scaled size
// are used in turn, each written only after its completion has arrived; a
// new size makes new images (proved as at open). Where the server paces
// through Present (ptc_desktop_present.h), each image is shown from a pixmap
// over its segment on the next vblank instead of put at once.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "ptc_desktop_layout.h"
#include "ptc_desktop_present.h"
#include "ptc_desktop_x11.h"
#include "ptc_format.h"
#include "ptc_quit.h"
#include "ptc_x11.h"

namespace {

constexpr int ptc_images = 3;

struct ptc_rect {
    int x, y, width, height;
};

struct ptc_desktop {
    ptc_x11 x;
    Window window;
    GC gc;
    Cursor cursor;
    int frame_width, frame_height;
    int window_width, window_height;  // as last configured
    int screen_width, screen_height;  // the root's size, the bound of the images
    bool screen_changed;              // the root's size to be read again
    ptc_rect monitor;                 // the primary monitor
    bool managed;                     // a window manager runs
    Window manager_check;             // its check window, watched for its end
    bool fullscreen;                  // as last asked for, or as the manager last set it
    bool leaving;                     // fullscreen left by F11, the window not yet resized
    Atom net_wm_state, net_wm_state_fullscreen, net_supporting_wm_check;
    ptc_desktop_layout layout;  // of the images
    ptc_x11_image images[ptc_images];
    int next;  // the image the next frame goes into
    ptc_desktop_present present;
};

ptc_desktop ptc_state;

bool ptc_probe_failed;

int ptc_probe_error(Display *, XErrorEvent *) {
    ptc_probe_failed = true;
    return 0;
}

// The window a property of window w names, or None.
Window ptc_window_property(Display *d, Window w, Atom property) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = nullptr;
    Window found = None;
    if (XGetWindowProperty(d, w, property, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                           &data) == Success &&
        data && type == XA_WINDOW && format == 32 && count == 1)
        found = static_cast<Window>(*reinterpret_cast<unsigned long *>(data));
    if (data) XFree(data);
    return found;
}

// True if an EWMH window manager runs: the root names its check window, and
// that window names itself (a manager that died leaves a stale name, whose
// window is gone: the error is caught here). The window the root names, when
// there is one, goes into *check and is watched: its destruction is the
// manager's end, and a manager that names it on the root before naming it
// in itself is seen once it has.
bool ptc_has_window_manager(ptc_x11 *x, Window *check) {
    Display *d = x->display;
    *check = None;
    Atom atom = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    Window w = ptc_window_property(d, RootWindow(d, x->screen), atom);
    if (w == None) return false;
    XSync(d, False);
    ptc_probe_failed = false;
    XErrorHandler previous = XSetErrorHandler(ptc_probe_error);
    // Watched before it is read: a name it gets in between is then seen.
    XSelectInput(d, w, StructureNotifyMask | PropertyChangeMask);
    Window self = ptc_window_property(d, w, atom);
    XSync(d, False);
    XSetErrorHandler(previous);
    if (ptc_probe_failed) return false;
    *check = w;
    return self == w;
}

// The primary monitor (XRandR), else the first, else the whole screen.
ptc_rect ptc_primary_monitor(ptc_x11 *x) {
    Display *d = x->display;
    ptc_rect r = {0, 0, DisplayWidth(d, x->screen), DisplayHeight(d, x->screen)};
    int event_base, error_base, count = 0;
    if (!XRRQueryExtension(d, &event_base, &error_base)) return r;
    XRRMonitorInfo *monitors = XRRGetMonitors(d, RootWindow(d, x->screen), True, &count);
    if (!monitors) return r;
    int pick = -1;
    for (int i = 0; i < count; i++)
        if (monitors[i].primary || pick < 0) pick = monitors[i].primary ? i : (pick < 0 ? i : pick);
    if (pick >= 0 && monitors[pick].width > 0 && monitors[pick].height > 0)
        r = {monitors[pick].x, monitors[pick].y, monitors[pick].width, monitors[pick].height};
    XRRFreeMonitors(monitors);
    return r;
}

// The frame's size, centred on the monitor: the window's normal place.
ptc_rect ptc_normal_place() {
    const ptc_desktop &s = ptc_state;
    return {s.monitor.x + (s.monitor.width - s.frame_width) / 2,
            s.monitor.y + (s.monitor.height - s.frame_height) / 2, s.frame_width, s.frame_height};
}

// An invisible pointer over the window: a cursor of one transparent pixel.
Cursor ptc_empty_cursor(ptc_x11 *x, Window window) {
    static const char empty[1] = {0};
    Pixmap bitmap = XCreateBitmapFromData(x->display, window, empty, 1, 1);
    XColor black = {};
    Cursor cursor = XCreatePixmapCursor(x->display, bitmap, bitmap, &black, &black, 0, 0);
    XFreePixmap(x->display, bitmap);
    return cursor;
}

// F11: the window manager toggles fullscreen (EWMH client message to the
// root); with none, the window moves itself between the monitor and its
// normal place.
void ptc_toggle_fullscreen() {
    ptc_desktop &s = ptc_state;
    Display *d = s.x.display;
    s.fullscreen = !s.fullscreen;
    s.leaving = !s.fullscreen;
    if (s.managed) {
        XEvent e = {};
        e.xclient.type = ClientMessage;
        e.xclient.window = s.window;
        e.xclient.message_type = s.net_wm_state;
        e.xclient.format = 32;
        e.xclient.data.l[0] = 2;  // _NET_WM_STATE_TOGGLE
        e.xclient.data.l[1] = static_cast<long>(s.net_wm_state_fullscreen);
        e.xclient.data.l[3] = 1;  // from a normal application
        XSendEvent(d, RootWindow(d, s.x.screen), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &e);
        return;
    }
    ptc_rect r = s.fullscreen ? s.monitor : ptc_normal_place();
    XMoveResizeWindow(d, s.window, r.x, r.y, static_cast<unsigned>(r.width),
                      static_cast<unsigned>(r.height));
    s.leaving = false;
    // With no manager the state is the window's own to keep: one that starts
    // later reads it and adopts the window as it is.
    XChangeProperty(d, s.window, s.net_wm_state, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(&s.net_wm_state_fullscreen),
                    s.fullscreen ? 1 : 0);
}

// True if the window's _NET_WM_STATE holds fullscreen.
bool ptc_state_is_fullscreen() {
    ptc_desktop &s = ptc_state;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = nullptr;
    bool found = false;
    if (XGetWindowProperty(s.x.display, s.window, s.net_wm_state, 0, 64, False, XA_ATOM, &type,
                           &format, &count, &after, &data) == Success &&
        data && type == XA_ATOM && format == 32) {
        auto *atoms = reinterpret_cast<unsigned long *>(data);
        for (unsigned long i = 0; i < count; i++)
            found = found || atoms[i] == s.net_wm_state_fullscreen;
    }
    if (data) XFree(data);
    return found;
}

// The window's size now, as the server has it (a round trip; the last
// ConfigureNotify may not have come yet). False if it cannot be read.
bool ptc_window_size(int *width, int *height) {
    const ptc_desktop &s = ptc_state;
    Window root;
    int x, y;
    unsigned w, h, border, depth;
    if (!XGetGeometry(s.x.display, s.window, &root, &x, &y, &w, &h, &border, &depth)) return false;
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}

// True if the window covers the monitor.
bool ptc_covers_monitor() {
    const ptc_desktop &s = ptc_state;
    int width, height;
    return ptc_window_size(&width, &height) && width >= s.monitor.width &&
           height >= s.monitor.height;
}

Bool ptc_is_manager_event(Display *, XEvent *e, XPointer) {
    const ptc_desktop &s = ptc_state;
    switch (e->type) {
        case PropertyNotify:
            return e->xproperty.window == s.window ||
                   e->xproperty.window == RootWindow(s.x.display, s.x.screen) ||
                   (s.manager_check != None && e->xproperty.window == s.manager_check);
        case DestroyNotify:
            return s.manager_check != None && e->xdestroywindow.window == s.manager_check;
        case ConfigureNotify:
            return e->xconfigure.window == RootWindow(s.x.display, s.x.screen);
        case MapNotify:
        case UnmapNotify:
        case ReparentNotify:
        case GravityNotify:
            return e->xany.window == s.window;  // nothing to do, but not left queued
        default:
            return False;
    }
}

// The window manager's coming and going, and the state it gives the window.
// A manager announces itself on the root (_NET_SUPPORTING_WM_CHECK) and its
// end destroys its check window; F11 then takes the way that works now. A
// manager that keeps the fullscreen size on leaving (icewm) is asked for the
// window's normal place once the state has gone.
void ptc_follow_manager() {
    ptc_desktop &s = ptc_state;
    Display *d = s.x.display;
    bool recheck = false, state_changed = false;
    XEvent e;
    while (XCheckIfEvent(d, &e, ptc_is_manager_event, nullptr)) {
        if (e.type == DestroyNotify) recheck = true;
        if (e.type == ConfigureNotify) s.screen_changed = true;
        if (e.type != PropertyNotify) continue;
        if (e.xproperty.window == s.window && e.xproperty.atom == s.net_wm_state)
            state_changed = true;
        else if (e.xproperty.window != s.window && e.xproperty.atom == s.net_supporting_wm_check)
            recheck = true;  // on the root or on the check window
    }
    if (recheck) {
        s.managed = ptc_has_window_manager(&s.x, &s.manager_check);
        // A manager that ends cleanly may leave the window at its normal
        // size, one that dies leaves it as it was: without one, the window's
        // size tells its state.
        if (!s.managed) s.fullscreen = ptc_covers_monitor();
    }
    if (!state_changed || !s.managed) return;
    s.fullscreen = ptc_state_is_fullscreen();
    if (s.fullscreen || !s.leaving) return;
    s.leaving = false;
    ptc_rect r = ptc_normal_place();
    int width, height;
    if (ptc_window_size(&width, &height) && (width != r.width || height != r.height))
        XMoveResizeWindow(d, s.window, r.x, r.y, static_cast<unsigned>(r.width),
                          static_cast<unsigned>(r.height));
}

// The root's size (XRandR changes it), when it may have changed: nothing
// beyond it can show, so it bounds the images whatever the window's size.
void ptc_read_screen_size() {
    ptc_desktop &s = ptc_state;
    if (!s.screen_changed) return;
    s.screen_changed = false;
    Window root;
    int x, y;
    unsigned width, height, border, depth;
    if (XGetGeometry(s.x.display, RootWindow(s.x.display, s.x.screen), &root, &x, &y, &width,
                     &height, &border, &depth)) {
        s.screen_width = static_cast<int>(width);
        s.screen_height = static_cast<int>(height);
    }
}

// The images for the window's present size, made anew when the picture's
// size changes; the window cleared when the picture moves. A failure to make
// them mid-run ends the run in one line.
void ptc_follow_size() {
    ptc_desktop &s = ptc_state;
    Display *d = s.x.display;
    XEvent e;
    while (XCheckTypedWindowEvent(d, s.window, ConfigureNotify, &e)) {
        s.window_width = e.xconfigure.width;
        s.window_height = e.xconfigure.height;
    }
    ptc_read_screen_size();
    ptc_desktop_layout l =
        ptc_desktop_layout_bounded(s.window_width, s.window_height, s.frame_width, s.frame_height,
                                   s.screen_width, s.screen_height);
    const ptc_desktop_layout &o = s.layout;
    if (l.k == o.k && l.x == o.x && l.y == o.y && l.src_x == o.src_x && l.src_y == o.src_y &&
        l.width == o.width && l.height == o.height)
        return;
    if (l.width != o.width || l.height != o.height) {
        ptc_desktop_present_detach(&s.x, &s.present);
        ptc_x11_free_images(&s.x, s.images, ptc_images);
        if (!ptc_x11_make_images(&s.x, s.images, ptc_images, l.width, l.height)) {
            fprintf(stderr, "%s: cannot make %dx%d shared images\n", program_invocation_short_name,
                    l.width, l.height);
            exit(1);
        }
        ptc_desktop_present_attach(&s.x, &s.present, s.images, ptc_images);
        s.next = 0;
    }
    s.layout = l;
    XClearWindow(d, s.window);
}

}  // namespace

int ptc_desktop_x11_open(const char *title, int width, int height) {
    ptc_desktop &s = ptc_state;
    if (s.x.display || width <= 0 || height <= 0) return 0;
    s = ptc_desktop{};
    s.frame_width = width;
    s.frame_height = height;
    if (!ptc_x11_open(&s.x)) return 0;
    Display *d = s.x.display;
    s.monitor = ptc_primary_monitor(&s.x);
    // The manager's coming and going shows on the root, and the screen's
    // size in its configuration: watched before the manager is looked for,
    // so that one starting meanwhile is seen.
    XSelectInput(d, RootWindow(d, s.x.screen), PropertyChangeMask | StructureNotifyMask);
    s.managed = ptc_has_window_manager(&s.x, &s.manager_check);
    s.screen_changed = true;
    ptc_read_screen_size();
    s.fullscreen = true;
    ptc_rect r = s.managed ? ptc_normal_place() : s.monitor;
    s.window_width = r.width;
    s.window_height = r.height;
    s.layout = ptc_desktop_layout_bounded(r.width, r.height, width, height, s.screen_width,
                                          s.screen_height);
    if (!ptc_x11_make_images(&s.x, s.images, ptc_images, s.layout.width, s.layout.height)) {
        ptc_x11_close(&s.x);
        return 0;
    }

    s.window = ptc_x11_create_window(&s.x, title, r.x, r.y, r.width, r.height,
                                     StructureNotifyMask | PropertyChangeMask);
    XSizeHints *hints = XAllocSizeHints();
    if (hints) {
        // Our own place, not one the manager picks, when there is none; out
        // of fullscreen, never smaller than the frame (nor than the monitor).
        hints->flags = USPosition | USSize | PMinSize;
        hints->x = r.x;
        hints->y = r.y;
        hints->width = r.width;
        hints->height = r.height;
        hints->min_width = std::min(width, s.monitor.width);
        hints->min_height = std::min(height, s.monitor.height);
        XSetWMNormalHints(d, s.window, hints);
        XFree(hints);
    }
    s.net_wm_state = XInternAtom(d, "_NET_WM_STATE", False);
    s.net_wm_state_fullscreen = XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False);
    s.net_supporting_wm_check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    // Set before mapping, so the window opens fullscreen.
    XChangeProperty(d, s.window, s.net_wm_state, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(&s.net_wm_state_fullscreen), 1);
    s.cursor = ptc_empty_cursor(&s.x, s.window);
    XDefineCursor(d, s.window, s.cursor);
    s.gc = XCreateGC(d, s.window, 0, nullptr);
    XMapRaised(d, s.window);
    XSync(d, False);
    if (ptc_desktop_present_open(&s.x, s.window, width, height, &s.present))
        ptc_desktop_present_attach(&s.x, &s.present, s.images, ptc_images);
    return 1;
}

int ptc_desktop_x11_present(const uint32_t *pixels) {
    ptc_desktop &s = ptc_state;
    if (!s.x.display) return 1;
    ptc_follow_size();
    ptc_follow_manager();
    const ptc_desktop_layout &l = s.layout;
    const int i = s.next;
    ptc_x11_image *img = &s.images[i];
    s.next = (s.next + 1) % ptc_images;
    if (s.present.on) {
        ptc_desktop_present_frame(&s.x, &s.present, s.window, i, pixels, l);
    } else {
        ptc_x11_wait(&s.x, img);
        const uint32_t *src =
            pixels + static_cast<size_t>(l.src_y) * static_cast<size_t>(s.frame_width) + l.src_x;
        ptc_format_convert_scaled(s.x.format, src, static_cast<size_t>(s.frame_width),
                                  l.width / l.k, l.height / l.k, l.k, img->image->data,
                                  static_cast<size_t>(img->image->bytes_per_line));
        ptc_x11_put(&s.x, s.window, s.gc, img, 0, 0, l.x, l.y, l.width, l.height);
    }

    // At most one input event, without waiting; this also flushes the put.
    XEvent event;
    if (ptc_x11_next_input(&s.x, &event)) {
        if (ptc_x11_is_quit(&s.x, event)) ptc_quit();
        if (event.type == KeyPress && XLookupKeysym(&event.xkey, 0) == XK_F11)
            ptc_toggle_fullscreen();
    }
    return 1;
}

void ptc_desktop_x11_close() {
    ptc_desktop &s = ptc_state;
    if (!s.x.display) return;
    ptc_desktop_present_close(&s.x, &s.present, s.window);
    ptc_x11_free_images(&s.x, s.images, ptc_images);
    if (s.gc) XFreeGC(s.x.display, s.gc);
    if (s.window) XDestroyWindow(s.x.display, s.window);
    if (s.cursor) XFreeCursor(s.x.display, s.cursor);
    ptc_x11_close(&s.x);
    s = ptc_desktop{};
}
