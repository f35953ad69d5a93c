// The windowed display kit: an X window of exactly the picture's size, each
// frame converted into an MIT-SHM image and put at (0,0).
//
// Three shared images are used in turn. Each put asks for a completion event,
// and an image is written again only after its own completion has arrived,
// so a frame never overwrites pixels that the server may still be reading,
// while the server copies one frame as the program draws the next. With a
// third image the program waits less often for a server still copying the
// frame before.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "ptc.h"
#include "ptc_quit.h"
#include "ptc_x11.h"

namespace {

constexpr int ptc_images = 3;

struct ptc_window {
    ptc_x11 x;
    Window window;
    GC gc;
    int width, height;
    ptc_x11_image images[ptc_images];
    int next;  // the image the next frame goes into
};

ptc_window ptc_state;

}  // namespace

int ptc_open_display(const char *title, int width, int height) {
    ptc_window &s = ptc_state;
    if (s.x.display || width <= 0 || height <= 0) return 0;
    s = ptc_window{};
    s.width = width;
    s.height = height;
    if (!ptc_x11_open(&s.x)) return 0;
    if (!ptc_x11_make_images(&s.x, s.images, ptc_images, width, height)) {
        ptc_x11_close(&s.x);
        return 0;
    }
    Display *d = s.x.display;
    s.window = ptc_x11_create_window(&s.x, title, 0, 0, width, height, 0);
    // The window keeps the picture's size: minimum and maximum are equal.
    XSizeHints *hints = XAllocSizeHints();
    if (hints) {
        hints->flags = PSize | PMinSize | PMaxSize;
        hints->width = hints->min_width = hints->max_width = width;
        hints->height = hints->min_height = hints->max_height = height;
        XSetWMNormalHints(d, s.window, hints);
        XFree(hints);
    }
    s.gc = XCreateGC(d, s.window, 0, nullptr);
    XMapRaised(d, s.window);
    XSync(d, False);
    return 1;
}

int ptc_present_frame(const uint32_t *pixels) {
    ptc_window &s = ptc_state;
    if (!s.x.display) return 1;
    ptc_x11_image *img = &s.images[s.next];
    s.next = (s.next + 1) % ptc_images;
    ptc_x11_wait(&s.x, img);
    ptc_format_convert(s.x.format, pixels, s.width, s.height, img->image->data,
                       static_cast<size_t>(img->image->bytes_per_line));
    ptc_x11_put(&s.x, s.window, s.gc, img, 0, 0, 0, 0, s.width, s.height);

    // At most one input event, without waiting; this also flushes the put.
    XEvent event;
    if (ptc_x11_next_input(&s.x, &event) && ptc_x11_is_quit(&s.x, event)) ptc_quit();
    return 1;
}

void ptc_close_display() {
    ptc_window &s = ptc_state;
    if (!s.x.display) return;
    ptc_x11_free_images(&s.x, s.images, ptc_images);
    if (s.gc) XFreeGC(s.x.display, s.gc);
    if (s.window) XDestroyWindow(s.x.display, s.window);
    ptc_x11_close(&s.x);
    s = ptc_window{};
}
