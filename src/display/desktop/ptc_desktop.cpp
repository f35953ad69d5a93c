// The desktop display kit: a window that fills the desktop's screen without
// changing it (no video mode switch, no grab, no root), the frame scaled by
// the largest whole factor that fits, centred on black.
//
// Under a window manager the window asks for fullscreen (EWMH) before it is
// mapped, and is created at the frame's size, which the manager restores
// when fullscreen is left (F11). With no manager it is placed over the
// primary monitor itself. Its size is followed through ConfigureNotify: the
// next frame takes the new factor and place, and the window is cleared to
// black first, so no stale picture stays in the borders.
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
    ptc_rect monitor;                 // the primary monitor
    bool managed;                     // a window manager runs
    bool fullscreen;                  // as last asked for
    Atom net_wm_state, net_wm_state_fullscreen;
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
// window is gone: the error is caught here).
bool ptc_has_window_manager(ptc_x11 *x) {
    Display *d = x->display;
    Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    Window w = ptc_window_property(d, RootWindow(d, x->screen), check);
    if (w == None) return false;
    XSync(d, False);
    ptc_probe_failed = false;
    XErrorHandler previous = XSetErrorHandler(ptc_probe_error);
    Window self = ptc_window_property(d, w, check);
    XSync(d, False);
    XSetErrorHandler(previous);
    return !ptc_probe_failed && self == w;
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
    ptc_desktop_layout l =
        ptc_desktop_layout_for(s.window_width, s.window_height, s.frame_width, s.frame_height);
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
    s.managed = ptc_has_window_manager(&s.x);
    s.fullscreen = true;
    ptc_rect r = s.managed ? ptc_normal_place() : s.monitor;
    s.window_width = r.width;
    s.window_height = r.height;
    s.layout = ptc_desktop_layout_for(r.width, r.height, width, height);
    if (!ptc_x11_make_images(&s.x, s.images, ptc_images, s.layout.width, s.layout.height)) {
        ptc_x11_close(&s.x);
        return 0;
    }

    s.window = ptc_x11_create_window(&s.x, title, r.x, r.y, r.width, r.height, StructureNotifyMask);
    XSizeHints *hints = XAllocSizeHints();
    if (hints) {
        // Our own place, not one the manager picks, when there is none.
        hints->flags = USPosition | USSize;
        hints->x = r.x;
        hints->y = r.y;
        hints->width = r.width;
        hints->height = r.height;
        XSetWMNormalHints(d, s.window, hints);
        XFree(hints);
    }
    s.net_wm_state = XInternAtom(d, "_NET_WM_STATE", False);
    s.net_wm_state_fullscreen = XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False);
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
