// The windowed display kit: an X window of exactly the picture's size, each
// frame converted into an MIT-SHM image and put at (0,0).
//
// Three shared images are used in turn. Each put asks for a completion event,
// and an image is written again only after its own completion has arrived,
// so a frame never overwrites pixels that the server may still be reading,
// while the server copies one frame as the program draws the next. A third
// image measured faster than two: the program waits less often for a server
// still copying the frame before.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/keysym.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdlib>

#include "ptc.h"
#include "ptc_screen.h"

namespace {

constexpr int ptc_images = 3;

struct ptc_image {
    XImage *image;
    XShmSegmentInfo shm;
    bool created;   // shmget done here
    bool mapped;    // shmat done here
    bool attached;  // the server has attached the segment
    bool removed;   // IPC_RMID done
    bool pending;   // put, completion not yet received
};

struct ptc_window {
    Display *display;
    Window window;
    GC gc;
    int width, height;
    ptc_format format;
    int completion_type;
    ptc_image images[ptc_images];
    int next;  // the image the next frame goes into
};

ptc_window ptc_state;

// Set by the temporary error handler during an attach.
bool ptc_attach_failed;

int ptc_attach_error(Display *, XErrorEvent *) {
    ptc_attach_failed = true;
    return 0;
}

Bool ptc_is_completion(Display *, XEvent *event, XPointer arg) {
    const ptc_image *img = reinterpret_cast<const ptc_image *>(arg);
    return event->type == ptc_state.completion_type &&
           reinterpret_cast<XShmCompletionEvent *>(event)->shmseg == img->shm.shmseg;
}

// Blocks until the server has finished reading the image (its completion
// event), leaving every other event queued.
void ptc_wait_completion(ptc_image *img) {
    if (!img->pending) return;
    XEvent event;
    XIfEvent(ptc_state.display, &event, ptc_is_completion, reinterpret_cast<XPointer>(img));
    img->pending = false;
}

// A shared image of the window's size, attached by the server and its
// segment already marked for removal. False: nothing of it is left except
// what ptc_free_image (through ptc_close_display) frees.
bool ptc_make_image(ptc_image *img, Visual *visual, int depth) {
    ptc_window &s = ptc_state;
    img->image =
        XShmCreateImage(s.display, visual, static_cast<unsigned>(depth), ZPixmap, nullptr,
                        &img->shm, static_cast<unsigned>(s.width), static_cast<unsigned>(s.height));
    if (!img->image) return false;
    // The conversions write the pixel words little-endian.
    if (img->image->byte_order != LSBFirst ||
        img->image->bits_per_pixel != 8 * ptc_format_bytes(s.format))
        return false;
    size_t size = static_cast<size_t>(img->image->bytes_per_line) * static_cast<size_t>(s.height);
    img->shm.shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (img->shm.shmid < 0) return false;
    img->created = true;
    void *addr = shmat(img->shm.shmid, nullptr, 0);
    if (addr == reinterpret_cast<void *>(-1)) {
        shmctl(img->shm.shmid, IPC_RMID, nullptr);
        img->removed = true;
        return false;
    }
    img->mapped = true;
    img->shm.shmaddr = img->image->data = static_cast<char *>(addr);
    img->shm.readOnly = False;

    // The attach can fail asynchronously (a server in another IPC namespace,
    // a remote display): the error arrives at the sync, caught here.
    XSync(s.display, False);
    ptc_attach_failed = false;
    XErrorHandler previous = XSetErrorHandler(ptc_attach_error);
    Status ok = XShmAttach(s.display, &img->shm);
    XSync(s.display, False);
    XSetErrorHandler(previous);
    if (!ok || ptc_attach_failed) return false;
    img->attached = true;

    // Attached on both sides now: marked for removal at once, the segment
    // goes away with the last detach, so an Escape (which ends the process
    // without closing) or a crash leaves none behind.
    shmctl(img->shm.shmid, IPC_RMID, nullptr);
    img->removed = true;
    return true;
}

void ptc_free_image(ptc_image *img) {
    ptc_window &s = ptc_state;
    if (img->attached) {
        XShmDetach(s.display, &img->shm);
        XSync(s.display, False);  // detached by the server before our shmdt
    }
    if (img->mapped) shmdt(img->shm.shmaddr);
    if (img->created && !img->removed) shmctl(img->shm.shmid, IPC_RMID, nullptr);
    if (img->image) {
        img->image->data = nullptr;  // shared memory, not XDestroyImage's to free
        XDestroyImage(img->image);
    }
    *img = ptc_image{};
}

}  // namespace

int ptc_open_display(const char *title, int width, int height) {
    ptc_window &s = ptc_state;
    if (s.display || width <= 0 || height <= 0) return 0;
    s = ptc_window{};
    s.width = width;
    s.height = height;
    s.display = XOpenDisplay(nullptr);
    if (!s.display) return 0;

    int screen = DefaultScreen(s.display);
    Visual *visual = DefaultVisual(s.display, screen);
    int depth = DefaultDepth(s.display, screen);
    s.format = ptc_screen_format(s.display, screen);
    if (s.format == ptc_format_none || !XShmQueryExtension(s.display)) {
        ptc_close_display();
        return 0;
    }
    s.completion_type = XShmGetEventBase(s.display) + ShmCompletion;

    for (ptc_image &img : s.images)
        if (!ptc_make_image(&img, visual, depth)) {
            ptc_close_display();
            return 0;
        }

    Window root = RootWindow(s.display, screen);
    unsigned long black = BlackPixel(s.display, screen);
    s.window = XCreateSimpleWindow(s.display, root, 0, 0, static_cast<unsigned>(width),
                                   static_cast<unsigned>(height), 0, black, black);
    // The window keeps the picture's size: minimum and maximum are equal.
    XSizeHints *hints = XAllocSizeHints();
    if (hints) {
        hints->flags = PSize | PMinSize | PMaxSize;
        hints->width = hints->min_width = hints->max_width = width;
        hints->height = hints->min_height = hints->max_height = height;
        XSetWMNormalHints(s.display, s.window, hints);
        XFree(hints);
    }
    XStoreName(s.display, s.window, title);
    XSelectInput(s.display, s.window, KeyPressMask);
    s.gc = XCreateGC(s.display, s.window, 0, nullptr);
    XMapRaised(s.display, s.window);
    XSync(s.display, False);
    return 1;
}

int ptc_present_frame(const uint32_t *pixels) {
    ptc_window &s = ptc_state;
    if (!s.display) return 1;
    ptc_image *img = &s.images[s.next];
    s.next = (s.next + 1) % ptc_images;
    ptc_wait_completion(img);
    ptc_format_convert(s.format, pixels, s.width, s.height, img->image->data,
                       static_cast<size_t>(img->image->bytes_per_line));
    XShmPutImage(s.display, s.window, s.gc, img->image, 0, 0, 0, 0, static_cast<unsigned>(s.width),
                 static_cast<unsigned>(s.height), True);
    img->pending = true;

    // At most one input event, without waiting; this also flushes the put.
    // Only input events match the mask: completions stay queued.
    XEvent event;
    if (XCheckMaskEvent(s.display, KeyPressMask, &event) && event.type == KeyPress &&
        XLookupKeysym(&event.xkey, 0) == XK_Escape) {
        ptc_cleanup_callback();
        ptc_close_display();
        exit(0);
    }
    return 1;
}

void ptc_close_display() {
    ptc_window &s = ptc_state;
    if (!s.display) return;
    // The server may still be reading the last frames: let it finish before
    // the segments go away.
    for (ptc_image &img : s.images)
        ptc_wait_completion(&img);
    for (ptc_image &img : s.images)
        ptc_free_image(&img);
    if (s.gc) XFreeGC(s.display, s.gc);
    if (s.window) XDestroyWindow(s.display, s.window);
    XCloseDisplay(s.display);
    s = ptc_window{};
}
