// The windowed display kit: an X window of exactly the picture's size, each
// frame converted into an MIT-SHM image and put at (0,0).
//
// Three shared images are used in turn. Each put asks for a completion event,
// and an image is written again only after its own completion has arrived,
// so a frame never overwrites pixels that the server may still be reading,
// while the server copies one frame as the program draws the next. With a
// third image the program waits less often for a server still copying the
// frame before.
//
// A segment id means nothing outside its IPC namespace: a server in another
// one (a container, a sandbox) may attach a segment of its own under our id,
// without an error. So each attach is proved at open: the server copies a
// strip of random pixels from the image into a pixmap of its own, and the
// strip read back must be ours. The server is only ever asked to read a
// segment, never to write one, since it may be another process's.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/keysym.h>
#include <sys/ipc.h>
#include <sys/random.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "ptc.h"
#include "ptc_quit.h"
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
    Atom wm_protocols, wm_delete_window;
    ptc_image images[ptc_images];
    int next;  // the image the next frame goes into
};

ptc_window ptc_state;

// Pixels in the strip that proves an attach: 8 pixels of at least 15 bits
// leave a foreign segment no real chance of holding the same values.
constexpr int ptc_proof_pixels = 8;

// Set by the error handler in force while the images are attached and
// proved.
bool ptc_attach_failed;

// The server's own strip that the proofs copy into.
struct ptc_proof {
    Pixmap pixmap;
    GC gc;
    int count;  // pixels in the strip
};

int ptc_attach_error(Display *, XErrorEvent *) {
    ptc_attach_failed = true;
    return 0;
}

Bool ptc_is_completion(Display *, XEvent *event, XPointer arg) {
    const ptc_image *img = reinterpret_cast<const ptc_image *>(arg);
    return event->type == ptc_state.completion_type &&
           reinterpret_cast<XShmCompletionEvent *>(event)->shmseg == img->shm.shmseg;
}

// The input that present takes: a key press, or a client message (the
// window manager's close request comes as one; no mask selects those).
Bool ptc_is_input(Display *, XEvent *event, XPointer) {
    return event->type == KeyPress || event->type == ClientMessage;
}

bool ptc_is_quit(const XEvent &event) {
    const ptc_window &s = ptc_state;
    if (event.type == KeyPress)
        return XLookupKeysym(const_cast<XKeyEvent *>(&event.xkey), 0) == XK_Escape;
    return event.xclient.message_type == s.wm_protocols && event.xclient.format == 32 &&
           static_cast<Atom>(event.xclient.data.l[0]) == s.wm_delete_window;
}

// Unpredictable words for the proof. Should the kernel's generator fail,
// the clock's nanoseconds mixed with the process id still differ from run
// to run and from whatever a foreign segment holds.
void ptc_random_words(uint32_t *words, size_t count) {
    size_t size = count * sizeof *words;
    if (getrandom(words, size, 0) == static_cast<ssize_t>(size)) return;
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    uint64_t x = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 30) ^
                 (static_cast<uint64_t>(getpid()) << 48);
    for (size_t i = 0; i < count; i++) {
        // splitmix64
        x += 0x9e3779b97f4a7c15ULL;
        uint64_t z = x;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        words[i] = static_cast<uint32_t>(z ^ (z >> 31));
    }
}

// True if the server reads this image's own segment: random pixels written
// into row 0 come back through a pixmap of the server's (an MIT-SHM put,
// which only reads the segment, then XGetImage). An X error during it (a
// foreign segment smaller than the image gives BadValue) is a failure too.
// One round trip.
bool ptc_prove_attach(ptc_image *img, Visual *visual, const ptc_proof &proof) {
    ptc_window &s = ptc_state;
    unsigned long mask = visual->red_mask | visual->green_mask | visual->blue_mask;
    uint32_t want[ptc_proof_pixels];
    ptc_random_words(want, ptc_proof_pixels);
    for (int x = 0; x < proof.count; x++)
        XPutPixel(img->image, x, 0, want[x] & mask);

    unsigned count = static_cast<unsigned>(proof.count);
    XShmPutImage(s.display, proof.pixmap, proof.gc, img->image, 0, 0, 0, 0, count, 1, False);
    XImage *got = XGetImage(s.display, proof.pixmap, 0, 0, count, 1, AllPlanes, ZPixmap);
    bool same = got && !ptc_attach_failed;
    for (int x = 0; same && x < proof.count; x++)
        same = (XGetPixel(got, x, 0) & mask) == (want[x] & mask);
    if (got) XDestroyImage(got);
    return same;
}

// Blocks until the server has finished reading the image (its completion
// event), leaving every other event queued.
void ptc_wait_completion(ptc_image *img) {
    if (!img->pending) return;
    XEvent event;
    XIfEvent(ptc_state.display, &event, ptc_is_completion, reinterpret_cast<XPointer>(img));
    img->pending = false;
}

// A shared image of the window's size, attached by the server, the attach
// proved, and its segment already marked for removal. False: nothing of it
// is left except what ptc_free_image (through ptc_close_display) frees.
// Runs under ptc_attach_error.
bool ptc_make_image(ptc_image *img, Visual *visual, int depth, const ptc_proof &proof) {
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

    // The attach can fail asynchronously (a server in another IPC namespace
    // with no segment of that id, a remote display): the error arrives at
    // the sync.
    Status ok = XShmAttach(s.display, &img->shm);
    XSync(s.display, False);
    if (!ok || ptc_attach_failed) return false;
    img->attached = true;
    if (!ptc_prove_attach(img, visual, proof)) return false;

    // Attached on both sides now: marked for removal at once, the segment
    // goes away with the last detach, so an Escape (which ends the process
    // without closing) or a crash leaves none behind.
    shmctl(img->shm.shmid, IPC_RMID, nullptr);
    img->removed = true;
    return true;
}

// Names the window for the window manager and task bars (WM_NAME in Latin-1,
// _NET_WM_NAME in UTF-8, WM_CLASS, the process and its machine) and takes
// part in WM_DELETE_WINDOW, so a close button asks instead of killing the
// connection.
void ptc_set_identity(const char *title) {
    ptc_window &s = ptc_state;
    char *names[] = {const_cast<char *>("WM_PROTOCOLS"), const_cast<char *>("WM_DELETE_WINDOW"),
                     const_cast<char *>("_NET_WM_NAME"), const_cast<char *>("UTF8_STRING"),
                     const_cast<char *>("_NET_WM_PID")};
    Atom atoms[5];
    XInternAtoms(s.display, names, 5, False, atoms);
    s.wm_protocols = atoms[0];
    s.wm_delete_window = atoms[1];

    XStoreName(s.display, s.window, title);
    XChangeProperty(s.display, s.window, atoms[2], atoms[3], 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(title),
                    static_cast<int>(strlen(title)));
    XClassHint class_hint = {program_invocation_short_name, const_cast<char *>(title)};
    XSetClassHint(s.display, s.window, &class_hint);
    long pid = getpid();
    XChangeProperty(s.display, s.window, atoms[4], XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(&pid), 1);
    char host[HOST_NAME_MAX + 1] = {};
    if (gethostname(host, sizeof host - 1) == 0) {
        char *list[] = {host};
        XTextProperty machine;
        if (XStringListToTextProperty(list, 1, &machine)) {
            XSetWMClientMachine(s.display, s.window, &machine);
            XFree(machine.value);
        }
    }
    XSetWMProtocols(s.display, s.window, &s.wm_delete_window, 1);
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

    // Errors of the attaches and their proofs refuse the open instead of
    // ending the process through Xlib's default handler.
    XSync(s.display, False);
    ptc_attach_failed = false;
    XErrorHandler previous = XSetErrorHandler(ptc_attach_error);
    ptc_proof proof;
    proof.count = width < ptc_proof_pixels ? width : ptc_proof_pixels;
    proof.pixmap =
        XCreatePixmap(s.display, RootWindow(s.display, screen), static_cast<unsigned>(proof.count),
                      1, static_cast<unsigned>(depth));
    proof.gc = XCreateGC(s.display, proof.pixmap, 0, nullptr);
    bool made = true;
    for (ptc_image &img : s.images)
        if (!(made = ptc_make_image(&img, visual, depth, proof))) break;
    XFreeGC(s.display, proof.gc);
    XFreePixmap(s.display, proof.pixmap);
    XSync(s.display, False);
    XSetErrorHandler(previous);
    if (!made) {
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
    ptc_set_identity(title);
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
    // Completions do not match: they stay queued for their own wait.
    XEvent event;
    if (XCheckIfEvent(s.display, &event, ptc_is_input, nullptr) && ptc_is_quit(event)) ptc_quit();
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
