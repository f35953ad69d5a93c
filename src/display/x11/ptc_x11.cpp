// A segment id means nothing outside its IPC namespace: a server in another
// one (a container, a sandbox) may attach a segment of its own under our id,
// without an error. So each attach is proved: the server copies a strip of
// random pixels from the image into a pixmap of its own, and the strip read
// back must be ours. The server is only ever asked to read a segment, never
// to write one, since it may be another process's.

#include "ptc_x11.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/random.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "ptc_screen.h"
#include "ptc_x11_icon.h"

namespace {

// Pixels in the strip that proves an attach: 8 pixels of at least 15 bits
// leave a foreign segment no real chance of holding the same values.
constexpr int ptc_x11_proof_pixels = 8;

// Set by the error handler in force while images are attached and proved.
bool ptc_x11_attach_failed;

int ptc_x11_attach_error(Display *, XErrorEvent *) {
    ptc_x11_attach_failed = true;
    return 0;
}

// Any other protocol error ends the run, as Xlib's own handler would, but in
// one line: the usual one is a window destroyed by another client.
int ptc_x11_fatal_error(Display *display, XErrorEvent *error) {
    char text[128] = {};
    XGetErrorText(display, error->error_code, text, sizeof text - 1);
    fprintf(stderr, "%s: X error %s in request %d.%d on %s\n", program_invocation_short_name, text,
            error->request_code, error->minor_code, DisplayString(display));
    exit(1);
}

// A dead server or a cut connection ends the run in one line, whatever
// errno the failed read or write left (Xlib's own handler gives two lines
// for most).
int ptc_x11_io_error(Display *display) {
    fprintf(stderr, "%s: X connection to %s broken\n", program_invocation_short_name,
            DisplayString(display));
    exit(1);
}

// The server's own strip that the proofs copy into.
struct ptc_x11_proof {
    Pixmap pixmap;
    GC gc;
    int count;  // pixels in the strip
};

// The completion a wait looks for.
struct ptc_x11_completion {
    int type;
    ShmSeg shmseg;
};

Bool ptc_x11_is_completion(Display *, XEvent *event, XPointer arg) {
    const ptc_x11_completion *want = reinterpret_cast<const ptc_x11_completion *>(arg);
    return event->type == want->type &&
           reinterpret_cast<XShmCompletionEvent *>(event)->shmseg == want->shmseg;
}

// The input that a present takes: a key press, or a client message (the
// window manager's close request comes as one; no mask selects those).
Bool ptc_x11_is_input(Display *, XEvent *event, XPointer) {
    return event->type == KeyPress || event->type == ClientMessage;
}

// Unpredictable words for the proof. Should the kernel's generator fail,
// the clock's nanoseconds mixed with the process id still differ from run
// to run and from whatever a foreign segment holds.
void ptc_x11_random_words(uint32_t *words, size_t count) {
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
bool ptc_x11_prove(ptc_x11 *x, ptc_x11_image *img, const ptc_x11_proof &proof) {
    unsigned long mask = x->visual->red_mask | x->visual->green_mask | x->visual->blue_mask;
    uint32_t want[ptc_x11_proof_pixels];
    ptc_x11_random_words(want, ptc_x11_proof_pixels);
    for (int i = 0; i < proof.count; i++)
        XPutPixel(img->image, i, 0, want[i] & mask);

    unsigned count = static_cast<unsigned>(proof.count);
    XShmPutImage(x->display, proof.pixmap, proof.gc, img->image, 0, 0, 0, 0, count, 1, False);
    XImage *got = XGetImage(x->display, proof.pixmap, 0, 0, count, 1, AllPlanes, ZPixmap);
    bool same = got && !ptc_x11_attach_failed;
    for (int i = 0; same && i < proof.count; i++)
        same = (XGetPixel(got, i, 0) & mask) == (want[i] & mask);
    if (got) XDestroyImage(got);
    return same;
}

// The segment of an image, mapped here and at once marked for removal: it
// then goes away with its last detach, whatever ends the process, and Linux
// still lets the server attach it. Signals wait meanwhile, so that none can
// end the process between the creation and the mark.
bool ptc_x11_map_segment(ptc_x11_image *img, size_t size) {
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    bool mapped = false;
    img->shm.shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (img->shm.shmid >= 0) {
        void *addr = shmat(img->shm.shmid, nullptr, 0);
        shmctl(img->shm.shmid, IPC_RMID, nullptr);
        if (addr != reinterpret_cast<void *>(-1)) {
            img->shm.shmaddr = img->image->data = static_cast<char *>(addr);
            mapped = true;
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return mapped;
}

// One shared image, attached by the server and the attach proved. False:
// ptc_x11_free_image frees what was made. Runs under ptc_x11_attach_error.
bool ptc_x11_make_image(ptc_x11 *x, ptc_x11_image *img, int width, int height,
                        const ptc_x11_proof &proof) {
    img->image =
        XShmCreateImage(x->display, x->visual, static_cast<unsigned>(x->depth), ZPixmap, nullptr,
                        &img->shm, static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (!img->image) return false;
    // The conversions write the pixel words little-endian.
    if (img->image->byte_order != LSBFirst ||
        img->image->bits_per_pixel != 8 * ptc_format_bytes(x->format))
        return false;
    size_t size = static_cast<size_t>(img->image->bytes_per_line) * static_cast<size_t>(height);
    if (!(img->mapped = ptc_x11_map_segment(img, size))) return false;
    img->shm.readOnly = False;

    // The attach can fail asynchronously (a server in another IPC namespace
    // with no segment of that id, a remote display): the error arrives at
    // the sync.
    Status ok = XShmAttach(x->display, &img->shm);
    XSync(x->display, False);
    if (!ok || ptc_x11_attach_failed) return false;
    img->attached = true;
    return ptc_x11_prove(x, img, proof);
}

void ptc_x11_free_image(ptc_x11 *x, ptc_x11_image *img) {
    if (img->attached) {
        XShmDetach(x->display, &img->shm);
        XSync(x->display, False);  // detached by the server before our shmdt
    }
    if (img->mapped) shmdt(img->shm.shmaddr);
    if (img->image) {
        img->image->data = nullptr;  // shared memory, not XDestroyImage's to free
        XDestroyImage(img->image);
    }
    *img = ptc_x11_image{};
}

// The icon task bars and window switchers show (_NET_WM_ICON: the sizes the
// build drew from the demo's frame). A format-32 property is passed as longs.
void ptc_x11_set_icon(Display *d, Window w) {
    auto *icon = static_cast<long *>(malloc(ptc_x11_icon_length * sizeof(long)));
    if (!icon) return;  // a window without an icon still works
    for (size_t i = 0; i < ptc_x11_icon_length; i++)
        icon[i] = static_cast<long>(ptc_x11_icon[i]);
    Atom net_wm_icon = XInternAtom(d, "_NET_WM_ICON", False);
    XChangeProperty(d, w, net_wm_icon, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(icon),
                    static_cast<int>(ptc_x11_icon_length));
    free(icon);
}

}  // namespace

bool ptc_x11_open(ptc_x11 *x) {
    *x = ptc_x11{};
    // A write to a dead server then fails with EPIPE, which the I/O-error
    // handler reports, instead of SIGPIPE ending the process without a word.
    // A handler the program set stays.
    struct sigaction pipe;
    if (sigaction(SIGPIPE, nullptr, &pipe) == 0 && pipe.sa_handler == SIG_DFL)
        signal(SIGPIPE, SIG_IGN);
    x->display = XOpenDisplay(nullptr);
    if (!x->display) return false;
    x->screen = DefaultScreen(x->display);
    x->visual = DefaultVisual(x->display, x->screen);
    x->depth = DefaultDepth(x->display, x->screen);
    x->format = ptc_screen_format(x->display, x->screen);
    if (x->format == ptc_format_none || !XShmQueryExtension(x->display)) {
        ptc_x11_close(x);
        return false;
    }
    x->completion_type = XShmGetEventBase(x->display) + ShmCompletion;
    char *names[] = {const_cast<char *>("WM_PROTOCOLS"), const_cast<char *>("WM_DELETE_WINDOW")};
    Atom atoms[2];
    XInternAtoms(x->display, names, 2, False, atoms);
    x->wm_protocols = atoms[0];
    x->wm_delete_window = atoms[1];
    XSetErrorHandler(ptc_x11_fatal_error);
    XSetIOErrorHandler(ptc_x11_io_error);
    return true;
}

void ptc_x11_close(ptc_x11 *x) {
    if (x->display) XCloseDisplay(x->display);
    *x = ptc_x11{};
}

bool ptc_x11_make_images(ptc_x11 *x, ptc_x11_image *images, int count, int width, int height) {
    // Errors of the attaches and their proofs refuse the images instead of
    // ending the process.
    XSync(x->display, False);
    ptc_x11_attach_failed = false;
    XErrorHandler previous = XSetErrorHandler(ptc_x11_attach_error);
    ptc_x11_proof proof;
    proof.count = width < ptc_x11_proof_pixels ? width : ptc_x11_proof_pixels;
    proof.pixmap =
        XCreatePixmap(x->display, RootWindow(x->display, x->screen),
                      static_cast<unsigned>(proof.count), 1, static_cast<unsigned>(x->depth));
    proof.gc = XCreateGC(x->display, proof.pixmap, 0, nullptr);
    bool made = true;
    for (int i = 0; made && i < count; i++)
        made = ptc_x11_make_image(x, &images[i], width, height, proof);
    XFreeGC(x->display, proof.gc);
    XFreePixmap(x->display, proof.pixmap);
    XSync(x->display, False);
    XSetErrorHandler(previous);
    if (!made) ptc_x11_free_images(x, images, count);
    return made;
}

void ptc_x11_free_images(ptc_x11 *x, ptc_x11_image *images, int count) {
    // The server may still be reading the last frames: let it finish before
    // the segments go away.
    for (int i = 0; i < count; i++)
        ptc_x11_wait(x, &images[i]);
    for (int i = 0; i < count; i++)
        ptc_x11_free_image(x, &images[i]);
}

void ptc_x11_wait(ptc_x11 *x, ptc_x11_image *img) {
    if (!img->pending) return;
    ptc_x11_completion want = {x->completion_type, img->shm.shmseg};
    XEvent event;
    XIfEvent(x->display, &event, ptc_x11_is_completion, reinterpret_cast<XPointer>(&want));
    img->pending = false;
}

void ptc_x11_put(ptc_x11 *x, Window window, GC gc, ptc_x11_image *img, int src_x, int src_y,
                 int dst_x, int dst_y, int width, int height) {
    XShmPutImage(x->display, window, gc, img->image, src_x, src_y, dst_x, dst_y,
                 static_cast<unsigned>(width), static_cast<unsigned>(height), True);
    img->pending = true;
}

Window ptc_x11_create_window(ptc_x11 *x, const char *title, int left, int top, int width,
                             int height, long event_mask) {
    Display *d = x->display;
    unsigned long black = BlackPixel(d, x->screen);
    Window w =
        XCreateSimpleWindow(d, RootWindow(d, x->screen), left, top, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), 0, black, black);
    char *names[] = {const_cast<char *>("_NET_WM_NAME"), const_cast<char *>("UTF8_STRING"),
                     const_cast<char *>("_NET_WM_PID")};
    Atom atoms[3];
    XInternAtoms(d, names, 3, False, atoms);
    XStoreName(d, w, title);
    XChangeProperty(d, w, atoms[0], atoms[1], 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(title),
                    static_cast<int>(strlen(title)));
    XClassHint class_hint = {program_invocation_short_name, const_cast<char *>(title)};
    XSetClassHint(d, w, &class_hint);
    long pid = getpid();
    XChangeProperty(d, w, atoms[2], XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(&pid), 1);
    char host[HOST_NAME_MAX + 1] = {};
    if (gethostname(host, sizeof host - 1) == 0) {
        char *list[] = {host};
        XTextProperty machine;
        if (XStringListToTextProperty(list, 1, &machine)) {
            XSetWMClientMachine(d, w, &machine);
            XFree(machine.value);
        }
    }
    ptc_x11_set_icon(d, w);
    // A close button then asks instead of killing the connection.
    XSetWMProtocols(d, w, &x->wm_delete_window, 1);
    XSelectInput(d, w, KeyPressMask | event_mask);
    return w;
}

bool ptc_x11_next_input(ptc_x11 *x, XEvent *event) {
    // Completions do not match: they stay queued for their own wait.
    return XCheckIfEvent(x->display, event, ptc_x11_is_input, nullptr);
}

bool ptc_x11_is_quit(const ptc_x11 *x, const XEvent &event) {
    if (event.type == KeyPress)
        return XLookupKeysym(const_cast<XKeyEvent *>(&event.xkey), 0) == XK_Escape;
    return event.type == ClientMessage && event.xclient.message_type == x->wm_protocols &&
           event.xclient.format == 32 &&
           static_cast<Atom>(event.xclient.data.l[0]) == x->wm_delete_window;
}
