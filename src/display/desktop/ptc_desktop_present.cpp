#include "ptc_desktop_present.h"

#include <X11/extensions/XShm.h>
#include <X11/extensions/Xpresent.h>
#include <poll.h>

#include <cerrno>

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

}  // namespace

bool ptc_desktop_present_open(ptc_x11 *x, Window window, ptc_desktop_present *p) {
    *p = ptc_desktop_present{};
    Display *d = x->display;
    int event_base, error_base, major, minor;
    Bool pixmaps = False;
    if (!XPresentQueryExtension(d, &p->opcode, &event_base, &error_base) ||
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
    p->on = true;
    return true;
}

bool ptc_desktop_present_attach(ptc_x11 *x, ptc_desktop_present *p, ptc_x11_image *images,
                                int count) {
    if (!p->on) return false;
    Display *d = x->display;
    p->count = count;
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
        ptc_desktop_present_wait_idle(x, p, i);
        if (p->pixmaps[i]) XFreePixmap(x->display, p->pixmaps[i]);
        p->pixmaps[i] = None;
    }
    p->count = 0;
}

void ptc_desktop_present_wait_idle(ptc_x11 *x, ptc_desktop_present *p, int i) {
    if (!p->busy[i]) return;
    ptc_present_wait(x, p, [i](const ptc_desktop_present *q) { return !q->busy[i]; });
    p->busy[i] = false;
}

void ptc_desktop_present_show(ptc_x11 *x, ptc_desktop_present *p, Window window, int i, int x_off,
                              int y_off) {
    ptc_present_wait(x, p, [](const ptc_desktop_present *q) { return !q->completing; });
    // The vblank after the last one seen: a target already passed would be
    // shown at once, unpaced.
    XPresentPixmap(x->display, window, p->pixmaps[i], ++p->serial, None, None, x_off, y_off, None,
                   None, None, PresentOptionNone, p->msc + 1, 0, 0, nullptr, 0);
    p->busy[i] = true;
    p->completing = true;
}

void ptc_desktop_present_close(ptc_x11 *x, ptc_desktop_present *p, Window window) {
    ptc_desktop_present_detach(x, p);
    if (p->events) XPresentFreeInput(x->display, window, p->events);
    *p = ptc_desktop_present{};
}
