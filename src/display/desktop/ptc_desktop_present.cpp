#include "ptc_desktop_present.h"

#include <X11/extensions/XShm.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xpresent.h>
#include <poll.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "ptc_wait.h"

namespace {

// The longest wait for a vblank or an idle pixmap. A window the server
// does not show may get neither; the frame then goes on (at worst a frame
// written while the server still reads it: a torn picture, never more).
constexpr int ptc_present_wait_ms = 100;

Bool ptc_present_is_event(Display *, XEvent *event, XPointer arg) {
    return event->type == GenericEvent &&
           event->xgeneric.extension == *reinterpret_cast<const int *>(arg);
}

// Takes Present's events (those queued, then what comes within timeout_ms)
// into p. Returns after the first batch, or at the timeout.
void ptc_present_pump(ptc_x11 *x, ptc_desktop_present *p, int timeout_ms) {
    Display *d = x->display;
    XEvent event;
    bool took = false;
    for (;;) {
        while (XCheckIfEvent(d, &event, ptc_present_is_event,
                             reinterpret_cast<XPointer>(&p->opcode))) {
            took = true;
            if (!XGetEventData(d, &event.xcookie)) continue;
            if (event.xcookie.evtype == PresentCompleteNotify) {
                auto *e = static_cast<XPresentCompleteNotifyEvent *>(event.xcookie.data);
                if (e->serial_number == p->serial) p->completing = false;
                // A frame the server skipped left its changes unshown.
                if (e->mode == PresentCompleteModeSkip) p->full = true;
                p->msc = e->msc;
            } else if (event.xcookie.evtype == PresentIdleNotify) {
                auto *e = static_cast<XPresentIdleNotifyEvent *>(event.xcookie.data);
                for (int i = 0; i < p->count; i++)
                    if (p->pixmaps[i] == e->pixmap) p->busy[i] = false;
            }
            XFreeEventData(d, &event.xcookie);
        }
        if (took || timeout_ms <= 0) return;
        XFlush(d);
        pollfd fd = {ConnectionNumber(d), POLLIN, 0};
        long long start = ptc_wait_now_ms();
        int n = poll(&fd, 1, timeout_ms);
        if (n < 0 && errno != EINTR) return;
        // Reads what came; a dead server ends the run through the I/O
        // error handler here.
        XEventsQueued(d, QueuedAfterReading);
        timeout_ms -= static_cast<int>(ptc_wait_now_ms() - start);
        if (n == 0) timeout_ms = 0;
    }
}

// Pumps until done(p) or ptc_present_wait_ms have passed. False: timed out.
template <typename Done>
bool ptc_present_wait(ptc_x11 *x, ptc_desktop_present *p, Done done) {
    long long end = ptc_wait_now_ms() + ptc_present_wait_ms;
    while (!done(p)) {
        long long left = end - ptc_wait_now_ms();
        if (left <= 0) return false;
        ptc_present_pump(x, p, static_cast<int>(left));
    }
    return true;
}

// The counter at vblank target (0: now) through a NotifyMSC. False: none
// came in time.
bool ptc_present_msc(ptc_x11 *x, ptc_desktop_present *p, Window window, uint64_t target,
                     uint64_t *msc) {
    XPresentNotifyMSC(x->display, window, ++p->serial, target, 0, 0);
    p->completing = true;
    bool came = ptc_present_wait(x, p, [](const ptc_desktop_present *q) { return !q->completing; });
    *msc = p->msc;
    return came;
}

// Blocks until image i's pixmap is no longer read by the server.
void ptc_present_wait_idle(ptc_x11 *x, ptc_desktop_present *p, int i) {
    if (!p->busy[i]) return;
    ptc_present_wait(x, p, [i](const ptc_desktop_present *q) { return !q->busy[i]; });
    p->busy[i] = false;
}

}  // namespace

bool ptc_desktop_present_open(ptc_x11 *x, Window window, int frame_width, int frame_height,
                              ptc_desktop_present *p) {
    *p = ptc_desktop_present{};
    Display *d = x->display;
    int event_base, error_base, major, minor;
    Bool pixmaps = False;
    if (!XPresentQueryExtension(d, &p->opcode, &event_base, &error_base) ||
        !XFixesQueryExtension(d, &event_base, &error_base) ||
        !XShmQueryVersion(d, &major, &minor, &pixmaps) || !pixmaps ||
        XShmPixmapFormat(d) != ZPixmap)
        return false;
    p->events = XPresentSelectInput(d, window, PresentCompleteNotifyMask | PresentIdleNotifyMask);
    // A clock that ticks: the next vblank comes in time, the counter moved
    // on by one.
    uint64_t now = 0, next = 0;
    if (!ptc_present_msc(x, p, window, 0, &now) || !ptc_present_msc(x, p, window, now + 1, &next) ||
        next != now + 1) {
        ptc_desktop_present_close(x, p, window);
        return false;
    }
    // Exposed parts lose the picture, and only changes are shown.
    XWindowAttributes a;
    if (XGetWindowAttributes(d, window, &a))
        XSelectInput(d, window, a.your_event_mask | ExposureMask);
    p->frame_width = frame_width;
    p->frame_height = frame_height;
    p->on = true;
    return true;
}

bool ptc_desktop_present_attach(ptc_x11 *x, ptc_desktop_present *p, ptc_x11_image *images,
                                int count) {
    if (!p->on) return false;
    Display *d = x->display;
    p->count = count;
    p->images = images;
    for (int i = 0; i < count; i++) {
        XImage *image = images[i].image;
        p->pixmaps[i] =
            XShmCreatePixmap(d, RootWindow(d, x->screen), image->data, &images[i].shm,
                             static_cast<unsigned>(image->width),
                             static_cast<unsigned>(image->height), static_cast<unsigned>(x->depth));
        p->busy[i] = false;
    }
    return true;
}

void ptc_desktop_present_detach(ptc_x11 *x, ptc_desktop_present *p) {
    for (int i = 0; i < p->count; i++) {
        ptc_present_wait_idle(x, p, i);
        if (p->pixmaps[i]) XFreePixmap(x->display, p->pixmaps[i]);
        p->pixmaps[i] = None;
    }
    p->count = 0;
}

void ptc_desktop_present_frame(ptc_x11 *x, ptc_desktop_present *p, Window window, int i,
                               const uint32_t *pixels, const ptc_desktop_layout &l) {
    Display *d = x->display;
    ptc_present_wait_idle(x, p, i);
    // The last frame's vblank first: then the window shows it. One that did
    // not come in time may yet be skipped, so this frame is shown whole.
    if (!ptc_present_wait(x, p, [](const ptc_desktop_present *q) { return !q->completing; }))
        p->full = true;
    XEvent e;
    while (XCheckTypedWindowEvent(d, window, Expose, &e))
        p->full = true;
    const ptc_desktop_layout &o = p->layout;
    if (l.k != o.k || l.x != o.x || l.y != o.y || l.src_x != o.src_x || l.src_y != o.src_y ||
        l.width != o.width || l.height != o.height)
        p->full = true;  // the window was cleared for the new place
    p->layout = l;

    // What changed since the last frame: all the window needs, so all that
    // is converted (the image's other pixels are never shown).
    const int fw = p->frame_width, fh = p->frame_height;
    const ptc_damage whole = {0, 0, fw, fh};
    if (!p->last) p->last = static_cast<uint32_t *>(malloc(static_cast<size_t>(fw) * fh * 4));
    ptc_damage update = whole;
    if (p->last && p->last_valid && !p->full) update = ptc_damage_between(pixels, p->last, fw, fh);
    if (p->last) {
        for (int y = update.y0; y < update.y1; y++)
            memcpy(p->last + static_cast<size_t>(y) * fw + update.x0,
                   pixels + static_cast<size_t>(y) * fw + update.x0,
                   static_cast<size_t>(update.x1 - update.x0) * 4);
        p->last_valid = true;
    }
    p->full = false;

    // Within the part of the frame the window shows.
    const ptc_damage shown = {l.src_x, l.src_y, l.src_x + l.width / l.k, l.src_y + l.height / l.k};
    update = ptc_damage_clip(update, shown);
    XImage *image = p->images[i].image;
    const int bytes = ptc_format_bytes(x->format);
    ptc_format_convert_scaled(x->format, pixels + static_cast<size_t>(update.y0) * fw + update.x0,
                              static_cast<size_t>(fw), update.x1 - update.x0, update.y1 - update.y0,
                              l.k,
                              image->data +
                                  static_cast<size_t>((update.y0 - l.src_y) * l.k) *
                                      static_cast<size_t>(image->bytes_per_line) +
                                  static_cast<size_t>((update.x0 - l.src_x) * l.k * bytes),
                              static_cast<size_t>(image->bytes_per_line));

    // The update region is in the pixmap's coordinates; empty when nothing
    // changed (the present still paces the frame).
    XRectangle r = {static_cast<short>((update.x0 - l.src_x) * l.k),
                    static_cast<short>((update.y0 - l.src_y) * l.k),
                    static_cast<unsigned short>((update.x1 - update.x0) * l.k),
                    static_cast<unsigned short>((update.y1 - update.y0) * l.k)};
    XserverRegion region = XFixesCreateRegion(d, &r, update.x0 < update.x1 ? 1 : 0);
    // The vblank after the last one seen: a target already passed would be
    // shown at once, unpaced.
    XPresentPixmap(d, window, p->pixmaps[i], ++p->serial, None, region, l.x, l.y, None, None, None,
                   PresentOptionNone, p->msc + 1, 0, 0, nullptr, 0);
    XFixesDestroyRegion(d, region);
    p->busy[i] = true;
    p->completing = true;
}

void ptc_desktop_present_close(ptc_x11 *x, ptc_desktop_present *p, Window window) {
    ptc_desktop_present_detach(x, p);
    free(p->last);
    if (p->events) XPresentFreeInput(x->display, window, p->events);
    *p = ptc_desktop_present{};
}
