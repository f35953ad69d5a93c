// The fullscreen display kit: frames go straight into the screen's memory
// through XFree86-DGA, in a video mode of the picture's size chosen through
// XFree86-VidModeExtension.
//
// The screen memory is mapped here from what the server reports, through
// /dev/mem; the client library's own mapping call is not used, because it
// installs exit and signal handlers that end the process with status 3 and
// lose buffered output. The open forks: the demo goes on in the child, and the
// started process only waits, puts the user's video mode back and ends.
//
// The started process passes SIGINT, SIGQUIT, SIGHUP and SIGTERM on to the
// demo's process instead of dying of them, so that Ctrl-C, a closed terminal
// or a kill still end with the user's mode back. SIGKILL cannot be caught:
// killed so, the started process leaves at once, and the demo's process runs
// on in fullscreen (the shell has its prompt back, the music, which plays in
// the started process, stops). When the demo's process then ends by a full
// run, its close restores the screen; ended any other way (Escape, a crash,
// a kill), no one restores it: the server ends direct access when its
// connection goes, but the screen stays in the demo's mode.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xxf86dga.h>
#include <X11/extensions/xf86vmode.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "ptc.h"
#include "ptc_fullscreen_logic.h"
#include "ptc_guard.h"
#include "ptc_quit.h"
#include "ptc_screen.h"

struct ptc_fullscreen_state {
    Display *display;
    int screen;
    int width;
    int height;
    char display_name[256];
    XErrorHandler old_handler;
    int dga_event_base;
    // The user's mode and viewport, put back on close (and by the waiting
    // process) when `moved` says they were changed.
    XF86VidModeModeInfo user_mode;
    int user_x;
    int user_y;
    bool moved;
    bool direct;
    bool keyboard_grabbed;
    bool pointer_grabbed;
    void *map;
    size_t map_size;
    ptc_fullscreen_screen fb;
    ptc_fullscreen_plan plan;
};

static ptc_fullscreen_state ptc_fs;

// X errors are counted, not fatal: Xlib's default handler would end the
// process, and a refused request here only means the display is refused.
static int ptc_fullscreen_errors;

static int ptc_fullscreen_on_error(Display *, XErrorEvent *) {
    ptc_fullscreen_errors++;
    return 0;
}

// Waits until the server has handled every request so far; true when none of
// them failed since the last call.
static bool ptc_fullscreen_sync(Display *d) {
    XSync(d, False);
    bool ok = ptc_fullscreen_errors == 0;
    ptc_fullscreen_errors = 0;
    return ok;
}

// The frame buffer's physical address and line width (pixels) for the
// current mode, or false when the server offers none.
static bool ptc_fullscreen_video(ptc_fullscreen_state *s, unsigned int *address, int *line,
                                 size_t *size) {
    int bank = 0, ram = 0;
    *address = 0;
    *line = 0;
    if (!XF86DGAGetVideoLL(s->display, s->screen, address, line, &bank, &ram)) return false;
    if (!ptc_fullscreen_sync(s->display) || *line <= 0 || ram <= 0) return false;
    *size = static_cast<size_t>(ram) * 1024;
    return true;
}

// Maps `size` bytes of physical memory from `address`; needs root. No O_SYNC:
// the kernel then gives the mapping the caching type that the server's own
// mapping of the frame buffer has (write-combining), rather than uncached,
// which may conflict with it and is slow.
static bool ptc_fullscreen_map(ptc_fullscreen_state *s, unsigned int address, size_t size,
                               unsigned char **base) {
    int fd = open("/dev/mem", O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    size_t delta = address % page;
    void *m = mmap(nullptr, size + delta, PROT_READ | PROT_WRITE, MAP_SHARED, fd,
                   static_cast<off_t>(address - delta));
    close(fd);
    if (m == MAP_FAILED) return false;
    s->map = m;
    s->map_size = size + delta;
    *base = static_cast<unsigned char *>(m) + delta;
    return true;
}

// True when the server's current mode is `mode`, timings and all. Asked
// after each switch, because the server answers a switch that it could not
// make (while direct access is still on, say) with success.
static bool ptc_fullscreen_in_mode(Display *d, int screen, const XF86VidModeModeInfo *mode) {
    int dotclock = 0;
    XF86VidModeModeLine line{};
    if (!XF86VidModeGetModeLine(d, screen, &dotclock, &line)) return false;
    if (line.privsize > 0) XFree(line.c_private);
    return static_cast<unsigned int>(dotclock) == mode->dotclock &&
           line.hdisplay == mode->hdisplay && line.hsyncstart == mode->hsyncstart &&
           line.hsyncend == mode->hsyncend && line.htotal == mode->htotal &&
           line.vdisplay == mode->vdisplay && line.vsyncstart == mode->vsyncstart &&
           line.vsyncend == mode->vsyncend && line.vtotal == mode->vtotal &&
           line.flags == mode->flags;
}

// Chooses the mode, remembers the user's, and switches (viewport at 0,0, so
// that the mapped memory starts at the visible screen's top left).
static bool ptc_fullscreen_switch(ptc_fullscreen_state *s) {
    Display *d = s->display;
    int count = 0;
    XF86VidModeModeInfo **modes = nullptr;
    if (!XF86VidModeGetAllModeLines(d, s->screen, &count, &modes) || count <= 0) {
        ptc_fullscreen_sync(d);
        return false;
    }
    // The server lists the current mode first.
    ptc_fullscreen_mode *sizes =
        static_cast<ptc_fullscreen_mode *>(calloc(static_cast<size_t>(count), sizeof *sizes));
    bool ok = sizes != nullptr;
    for (int i = 0; ok && i < count; i++)
        sizes[i] = {modes[i]->hdisplay, modes[i]->vdisplay};
    ok = ok && ptc_fullscreen_choose(sizes, count, 0, s->width, s->height, &s->plan);
    free(sizes);
    if (ok) {
        s->user_mode = *modes[0];
        s->user_mode.privsize = 0;
        s->user_mode.c_private = nullptr;
        ok = XF86VidModeGetViewPort(d, s->screen, &s->user_x, &s->user_y) && ptc_fullscreen_sync(d);
    }
    if (ok && s->plan.mode != 0) {
        s->moved = true;
        ok = XF86VidModeSwitchToMode(d, s->screen, modes[s->plan.mode]) && ptc_fullscreen_sync(d) &&
             ptc_fullscreen_in_mode(d, s->screen, modes[s->plan.mode]) && ptc_fullscreen_sync(d);
    }
    if (ok && (s->user_x != 0 || s->user_y != 0)) {
        s->moved = true;
        ok = XF86VidModeSetViewPort(d, s->screen, 0, 0) && ptc_fullscreen_sync(d);
    }
    XFree(modes);
    return ok;
}

// Gives up root rights for good: group, then user, back to the real ones.
// On failure nothing is changed.
static bool ptc_fullscreen_drop_root() {
    gid_t rgid, egid, sgid;
    if (getresgid(&rgid, &egid, &sgid) != 0) return false;
    if (setgid(getgid()) != 0) return false;
    if (setuid(getuid()) != 0 || geteuid() != getuid()) {
        // Still root here, so the group ids can be put back; the open is
        // refused either way.
        int restored = setresgid(rgid, egid, sgid);
        (void)restored;
        return false;
    }
    return true;
}

// Everything up to the fork. Whatever it leaves set up, ptc_fullscreen_release
// undoes.
static bool ptc_fullscreen_setup(ptc_fullscreen_state *s) {
    Display *d = s->display;
    ptc_format format = ptc_screen_format(d, s->screen);
    if (format == ptc_format_none) return false;

    int event_base = 0, error_base = 0, major = 0, minor = 0, flags = 0;
    if (!XDGAQueryExtension(d, &event_base, &error_base) || !XF86DGAQueryVersion(d, &major, &minor))
        return false;
    s->dga_event_base = event_base;
    if (!XF86VidModeQueryExtension(d, &event_base, &error_base) ||
        !XF86VidModeQueryVersion(d, &major, &minor))
        return false;
    if (!XF86DGAQueryDirectVideo(d, s->screen, &flags) || !ptc_fullscreen_sync(d) ||
        !(flags & XF86DGADirectPresent))
        return false;

    // Refused before anything changes on the screen when the server offers
    // no frame buffer or it cannot be mapped.
    unsigned int address = 0, address_now = 0;
    int line = 0;
    size_t size = 0, size_now = 0;
    unsigned char *base = nullptr;
    if (!ptc_fullscreen_video(s, &address, &line, &size)) return false;
    if (!ptc_fullscreen_map(s, address, size, &base)) return false;

    if (!ptc_fullscreen_switch(s)) return false;
    // The line width can change with the mode; it is the pitch, and in
    // general not the picture's width.
    if (!ptc_fullscreen_video(s, &address_now, &line, &size_now) || address_now != address ||
        size_now > size)
        return false;
    s->fb = {base, static_cast<size_t>(line) * static_cast<size_t>(ptc_format_bytes(format)), size,
             format};
    if (!ptc_fullscreen_fits(&s->fb, &s->plan)) return false;

    s->direct = true;
    XF86DGADirectVideo(d, s->screen,
                       XF86DGADirectGraphics | XF86DGADirectMouse | XF86DGADirectKeyb);
    if (!ptc_fullscreen_sync(d)) return false;
    ptc_fullscreen_clear(&s->fb, &s->plan);

    Window root = RootWindow(d, s->screen);
    s->keyboard_grabbed =
        XGrabKeyboard(d, root, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
    if (!s->keyboard_grabbed) return false;
    s->pointer_grabbed =
        XGrabPointer(d, root, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                     GrabModeAsync, GrabModeAsync, None, None, CurrentTime) == GrabSuccess;
    if (!s->pointer_grabbed || !ptc_fullscreen_sync(d)) return false;

    return ptc_fullscreen_drop_root();
}

// Direct access off, the user's mode and viewport back, grabs released,
// mapping undone, connection closed: for close and for a refused open.
static void ptc_fullscreen_release(ptc_fullscreen_state *s) {
    Display *d = s->display;
    if (s->direct) {
        XF86DGADirectVideo(d, s->screen, 0);
        ptc_fullscreen_sync(d);
    }
    if (s->moved) {
        XF86VidModeSwitchToMode(d, s->screen, &s->user_mode);
        XF86VidModeSetViewPort(d, s->screen, s->user_x, s->user_y);
        ptc_fullscreen_sync(d);
    }
    if (s->pointer_grabbed) XUngrabPointer(d, CurrentTime);
    if (s->keyboard_grabbed) XUngrabKeyboard(d, CurrentTime);
    ptc_fullscreen_sync(d);
    if (s->map) munmap(s->map, s->map_size);
    XCloseDisplay(d);
    XSetErrorHandler(s->old_handler);
    *s = {};
}

// In the started process once the demo's process has ended: makes sure that
// direct access is off and the user's mode is back, through a connection of
// its own (the one it shares with the child is the child's). After an Escape
// or a crash the child has restored nothing; the server turns direct access
// off by itself once the child's connection is gone, but may not have seen
// that yet, and until then refuses both requests: hence the retries.
static void ptc_fullscreen_restore(const ptc_fullscreen_state *s) {
    Display *d = XOpenDisplay(s->display_name);
    if (!d) return;
    ptc_fullscreen_errors = 0;
    for (int i = 0; i < 100; i++) {
        XF86DGADirectVideo(d, s->screen, 0);
        if (ptc_fullscreen_sync(d)) break;
        usleep(20000);
    }
    if (s->moved) {
        XF86VidModeModeInfo mode = s->user_mode;
        for (int i = 0; i < 100; i++) {
            XF86VidModeSwitchToMode(d, s->screen, &mode);
            XF86VidModeSetViewPort(d, s->screen, s->user_x, s->user_y);
            bool back = ptc_fullscreen_in_mode(d, s->screen, &mode);
            if (ptc_fullscreen_sync(d) && back) break;
            usleep(20000);
        }
    }
    XCloseDisplay(d);
}

static void ptc_fullscreen_restore_for(void *s) {
    ptc_fullscreen_restore(static_cast<const ptc_fullscreen_state *>(s));
}

extern "C" int ptc_open_display(const char *, int width, int height) {
    ptc_fullscreen_state *s = &ptc_fs;
    if (s->display || width <= 0 || height <= 0 || geteuid() != 0) return 0;
    Display *d = XOpenDisplay(nullptr);
    if (!d) return 0;
    *s = {};
    s->display = d;
    s->screen = DefaultScreen(d);
    s->width = width;
    s->height = height;
    snprintf(s->display_name, sizeof s->display_name, "%s", DisplayString(d));
    ptc_fullscreen_errors = 0;
    s->old_handler = XSetErrorHandler(ptc_fullscreen_on_error);
    if (!ptc_fullscreen_setup(s)) {
        ptc_fullscreen_release(s);
        return 0;
    }

    ptc_guard_signals signals;
    pid_t child = ptc_guard_fork(&signals);
    if (child < 0) {
        ptc_fullscreen_release(s);
        return 0;
    }
    if (child == 0) return 1;
    // The connection is the child's from now on. Closing this process's copy
    // of its socket sends nothing; kept open, it would keep the server from
    // seeing the connection end when the child ends without closing (an
    // Escape, a crash), and with it from ending direct access.
    close(ConnectionNumber(s->display));
    // Standard output was flushed before the fork and nothing is written
    // after it.
    ptc_guard_wait_then_exit(child, &signals, ptc_fullscreen_restore_for, s);
}

// Escape as a core key press (the keyboard is grabbed) or as a DGA key event.
static bool ptc_fullscreen_is_escape(const ptc_fullscreen_state *s, XEvent *ev) {
    XKeyEvent key;
    if (ev->type == KeyPress) {
        key = ev->xkey;
    } else if (s->dga_event_base > 0 && ev->type == s->dga_event_base + KeyPress) {
        XDGAKeyEventToXKeyEvent(reinterpret_cast<XDGAKeyEvent *>(ev), &key);
    } else {
        return false;
    }
    return XLookupKeysym(&key, 0) == XK_Escape;
}

extern "C" int ptc_present_frame(const uint32_t *pixels) {
    ptc_fullscreen_state *s = &ptc_fs;
    if (!s->display) return 1;
    ptc_fullscreen_draw(&s->fb, &s->plan, pixels, s->width, s->height);
    if (XPending(s->display) > 0) {
        XEvent ev;
        XNextEvent(s->display, &ev);
        if (ptc_fullscreen_is_escape(s, &ev)) ptc_quit();
    }
    return 1;
}

extern "C" void ptc_close_display() {
    if (ptc_fs.display) ptc_fullscreen_release(&ptc_fs);
}
