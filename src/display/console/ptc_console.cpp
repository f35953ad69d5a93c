// The console display kit: the whole screen of a Linux virtual console
// through the kernel's mode setting (libdrm), without X.
//
// The open takes the first DRM card with a connected output, becomes its
// master, sets the output's preferred mode (the panel's own resolution) and
// shows the picture at the largest whole factor, centred on black, in two
// dumb buffers flipped in turn: a frame is written only into the buffer that
// is not scanned out, and present waits for its flip. Keys come from the
// console's terminal (the controlling one), without echo or line editing, so
// that nothing typed reaches the shell; the console is switched to graphics
// so that the kernel draws no text over the picture.
//
// VT switches (Ctrl+Alt+Fn) are refused while the demo runs: the console is
// put in VT_PROCESS mode and every release request is answered no. Letting
// the switch happen would hand the card to another VT's user in the middle
// of a timed run with the demo still drawing; the run is at most 41 s and
// Escape ends it at once.
//
// The open forks (ptc_guard.h): the demo goes on in the child, and the
// started process waits for it and, however it ended (Escape, a full run, a
// signal, a crash, SIGKILL), puts everything back as it was: the CRTC with
// its old mode and buffer, the console's text mode, keyboard mode and VT
// mode, the terminal's settings. It holds the same open card, and with it
// the master role, so it restores at once. Keys typed during the run are
// dropped then. Only SIGKILL of the started process leaves that to the
// demo's process: a full run still restores on close, an Escape or a crash
// then leaves the console in graphics.
#include <fcntl.h>
#include <linux/kd.h>
#include <linux/major.h>
#include <linux/vt.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>
#include <xf86drm.h>
#include <xf86drmMode.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "ptc.h"
#include "ptc_console_keys.h"
#include "ptc_desktop_layout.h"
#include "ptc_format.h"
#include "ptc_guard.h"
#include "ptc_quit.h"

struct ptc_console_buffer {
    uint32_t handle;  // the dumb buffer's, 0 when none
    uint32_t fb;      // its framebuffer id, 0 when none
    uint32_t pitch;   // bytes a row
    uint64_t size;
    unsigned char *map;
};

struct ptc_console_state {
    bool open;
    int width;
    int height;
    int card = -1;
    int tty = -1;
    uint32_t connector;
    uint32_t crtc;
    drmModeModeInfo mode;
    drmModeCrtc *saved_crtc;  // the CRTC as it was: mode, buffer, position
    ptc_console_buffer buffers[2];
    int front;  // the buffer scanned out
    bool flip_pending;
    ptc_desktop_layout layout;
    // The console as it was, and what the open changed of it.
    termios saved_termios;
    int saved_kd;
    long saved_kb;
    vt_mode saved_vt;
    struct sigaction saved_release;
    bool termios_set, kb_set, release_set, vt_set, kd_set, crtc_set;
};

static ptc_console_state ptc_cs;

// The terminal the release handler answers on; the handler may run in any
// thread (the sound library has its own).
static volatile sig_atomic_t ptc_console_vt_fd = -1;

// The signal by which the console asks to release (and acquire) the VT.
static const int ptc_console_vt_signal = SIGUSR1;

static void ptc_console_refuse_switch(int) {
    int saved_errno = errno;
    // 0: the release is refused. Sent for an acquire (never asked here, as
    // the VT is never released), it fails harmlessly.
    ioctl(ptc_console_vt_fd, VT_RELDISP, 0);
    errno = saved_errno;
}

// The preferred mode of a connected output, else its first.
static const drmModeModeInfo *ptc_console_preferred(const drmModeConnector *c) {
    for (int i = 0; i < c->count_modes; i++)
        if (c->modes[i].type & DRM_MODE_TYPE_PREFERRED) return &c->modes[i];
    return &c->modes[0];
}

// The CRTC that drives connector c now, else the first free one that an
// encoder of c can use; 0 when none.
static uint32_t ptc_console_crtc_for(int card, const drmModeRes *res, const drmModeConnector *c) {
    if (c->encoder_id) {
        drmModeEncoder *e = drmModeGetEncoder(card, c->encoder_id);
        uint32_t crtc = e ? e->crtc_id : 0;
        drmModeFreeEncoder(e);
        if (crtc) return crtc;
    }
    for (int i = 0; i < c->count_encoders; i++) {
        drmModeEncoder *e = drmModeGetEncoder(card, c->encoders[i]);
        if (!e) continue;
        uint32_t possible = e->possible_crtcs;
        drmModeFreeEncoder(e);
        for (int j = 0; j < res->count_crtcs && j < 32; j++)
            if (possible & (1u << j)) return res->crtcs[j];
    }
    return 0;
}

// The first connected output of the card with a mode and a CRTC: fills the
// connector, CRTC and mode of *s. False when the card has none.
static bool ptc_console_output(int card, ptc_console_state *s) {
    drmModeRes *res = drmModeGetResources(card);
    if (!res) return false;
    bool found = false;
    for (int i = 0; !found && i < res->count_connectors; i++) {
        drmModeConnector *c = drmModeGetConnector(card, res->connectors[i]);
        if (c && c->connection == DRM_MODE_CONNECTED && c->count_modes > 0) {
            uint32_t crtc = ptc_console_crtc_for(card, res, c);
            if (crtc) {
                s->connector = c->connector_id;
                s->crtc = crtc;
                s->mode = *ptc_console_preferred(c);
                found = true;
            }
        }
        drmModeFreeConnector(c);
    }
    drmModeFreeResources(res);
    return found;
}

// Opens the first card (/dev/dri/card*) with a connected output. False when
// there is none, or that card is another program's (a desktop holds its
// master role) or cannot be opened.
static bool ptc_console_card(ptc_console_state *s) {
    for (int i = 0; i < 16; i++) {
        char path[32];
        snprintf(path, sizeof path, "/dev/dri/card%d", i);
        int card = open(path, O_RDWR | O_CLOEXEC);
        if (card < 0) {
            // A card that exists but is refused (no rights) is the first one
            // as much as any: it is not skipped for a later one.
            if (errno == ENOENT || errno == ENXIO || errno == ENODEV) continue;
            return false;
        }
        if (!ptc_console_output(card, s)) {
            close(card);
            continue;
        }
        uint64_t dumb = 0;
        if ((!drmIsMaster(card) && drmSetMaster(card) != 0) ||
            drmGetCap(card, DRM_CAP_DUMB_BUFFER, &dumb) != 0 || !dumb) {
            close(card);
            return false;
        }
        s->card = card;
        return true;
    }
    return false;
}

// A black dumb buffer of the mode's size, mapped, with its framebuffer.
static bool ptc_console_buffer_make(int card, const drmModeModeInfo *mode, ptc_console_buffer *b) {
    uint32_t pitch = 0;
    uint64_t size = 0, offset = 0;
    if (drmModeCreateDumbBuffer(card, mode->hdisplay, mode->vdisplay, 32, 0, &b->handle, &pitch,
                                &size) != 0)
        return false;
    b->pitch = pitch;
    b->size = size;
    // Depth 24 at 32 bits a pixel: XRGB8888, the frame buffer's own order.
    if (drmModeAddFB(card, mode->hdisplay, mode->vdisplay, 24, 32, pitch, b->handle, &b->fb) != 0)
        return false;
    if (drmModeMapDumbBuffer(card, b->handle, &offset) != 0) return false;
    void *m =
        mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, card, static_cast<off_t>(offset));
    if (m == MAP_FAILED) return false;
    b->map = static_cast<unsigned char *>(m);
    memset(b->map, 0, size);
    return true;
}

static void ptc_console_buffer_free(int card, ptc_console_buffer *b) {
    if (b->map) munmap(b->map, b->size);
    // Already gone when the other process freed it on the same card: the
    // calls then fail, harmlessly.
    if (b->fb) drmModeRmFB(card, b->fb);
    if (b->handle) drmModeDestroyDumbBuffer(card, b->handle);
    *b = {};
}

// The console's terminal (the controlling one), when it is the virtual
// console on the screen now and in text mode: its state is kept in *s.
static bool ptc_console_tty(ptc_console_state *s) {
    int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (tty < 0) return false;
    s->tty = tty;
    int kd = 0;
    vt_stat state{};
    // The terminal's own device (fstat would give /dev/tty's).
    unsigned int dev = 0;
    if (ioctl(tty, KDGETMODE, &kd) != 0 || ioctl(tty, KDGKBMODE, &s->saved_kb) != 0 ||
        ioctl(tty, VT_GETMODE, &s->saved_vt) != 0 || ioctl(tty, VT_GETSTATE, &state) != 0 ||
        tcgetattr(tty, &s->saved_termios) != 0 || ioctl(tty, TIOCGDEV, &dev) != 0)
        return false;
    s->saved_kd = kd;
    // Another program's graphics or VT switching (a display server on this
    // VT), or a VT in the background: its screen is not the user's to take.
    return kd == KD_TEXT && s->saved_vt.mode == VT_AUTO && major(dev) == TTY_MAJOR &&
           minor(dev) == state.v_active;
}

// Puts back, in the reverse order, whatever the open changed: for close,
// for a refused open, and in the started process after the demo's ended.
// Each step is done again when the other process has done it already.
static void ptc_console_release(ptc_console_state *s) {
    if (s->crtc_set) {
        const drmModeCrtc *c = s->saved_crtc;
        uint32_t connector = s->connector;
        // A flip still pending (the demo's process killed in the middle of
        // one) makes the card busy for a moment.
        for (int i = 0; i < 50; i++) {
            int r = c->mode_valid
                        ? drmModeSetCrtc(s->card, s->crtc, c->buffer_id, c->x, c->y, &connector, 1,
                                         const_cast<drmModeModeInfo *>(&c->mode))
                        : drmModeSetCrtc(s->card, s->crtc, 0, 0, 0, nullptr, 0, nullptr);
            if (r == 0 || errno != EBUSY) break;
            usleep(20000);
        }
    }
    for (ptc_console_buffer &b : s->buffers)
        ptc_console_buffer_free(s->card, &b);
    if (s->kd_set) ioctl(s->tty, KDSETMODE, s->saved_kd);
    if (s->kb_set) ioctl(s->tty, KDSKBMODE, s->saved_kb);
    if (s->vt_set) ioctl(s->tty, VT_SETMODE, &s->saved_vt);
    if (s->release_set) sigaction(ptc_console_vt_signal, &s->saved_release, nullptr);
    if (s->termios_set) {
        tcsetattr(s->tty, TCSANOW, &s->saved_termios);
        // What was typed during the run is the demo's, not the shell's.
        tcflush(s->tty, TCIFLUSH);
    }
    ptc_console_vt_fd = -1;
    if (s->saved_crtc) drmModeFreeCrtc(s->saved_crtc);
    if (s->card >= 0) close(s->card);
    if (s->tty >= 0) close(s->tty);
    *s = ptc_console_state{};
}

// Everything up to the fork: checks first, and only then the changes, so
// that a refused open leaves the console as it was.
static bool ptc_console_setup(ptc_console_state *s) {
    if (!ptc_console_tty(s) || !ptc_console_card(s)) return false;
    s->saved_crtc = drmModeGetCrtc(s->card, s->crtc);
    if (!s->saved_crtc) return false;
    for (ptc_console_buffer &b : s->buffers)
        if (!ptc_console_buffer_make(s->card, &s->mode, &b)) return false;
    s->layout = ptc_desktop_layout_for(s->mode.hdisplay, s->mode.vdisplay, s->width, s->height);

    // Keys as bytes, at once, without echo; Ctrl-C and Ctrl-\ still signal
    // (the guard passes them on), Ctrl-Z does not stop a job that holds the
    // screen.
    termios raw = s->saved_termios;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    raw.c_cc[VSUSP] = _POSIX_VDISABLE;
    if (tcsetattr(s->tty, TCSANOW, &raw) != 0) return false;
    s->termios_set = true;
    // Escape arrives as a byte only while the keyboard translates.
    if (s->saved_kb != K_XLATE && s->saved_kb != K_UNICODE) {
        if (ioctl(s->tty, KDSKBMODE, K_UNICODE) != 0) return false;
        s->kb_set = true;
    }

    struct sigaction refuse = {};
    refuse.sa_handler = ptc_console_refuse_switch;
    refuse.sa_flags = SA_RESTART;
    sigemptyset(&refuse.sa_mask);
    ptc_console_vt_fd = s->tty;
    if (sigaction(ptc_console_vt_signal, &refuse, &s->saved_release) != 0) return false;
    s->release_set = true;
    vt_mode process{};
    process.mode = VT_PROCESS;
    process.relsig = ptc_console_vt_signal;
    process.acqsig = ptc_console_vt_signal;
    if (ioctl(s->tty, VT_SETMODE, &process) != 0) return false;
    s->vt_set = true;

    if (ioctl(s->tty, KDSETMODE, KD_GRAPHICS) != 0) return false;
    s->kd_set = true;
    s->crtc_set = true;
    if (drmModeSetCrtc(s->card, s->crtc, s->buffers[0].fb, 0, 0, &s->connector, 1, &s->mode) != 0)
        return false;
    s->front = 0;
    return true;
}

static void ptc_console_restore_for(void *s) {
    ptc_console_release(static_cast<ptc_console_state *>(s));
}

extern "C" int ptc_open_display(const char *, int width, int height) {
    ptc_console_state *s = &ptc_cs;
    if (s->open || width <= 0 || height <= 0) return 0;
    s->width = width;
    s->height = height;
    if (!ptc_console_setup(s)) {
        ptc_console_release(s);
        return 0;
    }

    ptc_guard_signals signals;
    pid_t child = ptc_guard_fork(&signals);
    if (child < 0) {
        ptc_console_release(s);
        return 0;
    }
    if (child == 0) {
        s->open = true;
        return 1;
    }
    ptc_guard_wait_then_exit(child, &signals, ptc_console_restore_for, s);
}

static void ptc_console_flipped(int, unsigned int, unsigned int, unsigned int, void *data) {
    static_cast<ptc_console_state *>(data)->flip_pending = false;
}

// Waits (a second at most) for the pending flip's completion.
static void ptc_console_wait_flip(ptc_console_state *s) {
    drmEventContext events{};
    events.version = 2;
    events.page_flip_handler = ptc_console_flipped;
    for (int i = 0; s->flip_pending && i < 10; i++) {
        pollfd p = {s->card, POLLIN, 0};
        if (poll(&p, 1, 100) > 0) drmHandleEvent(s->card, &events);
    }
}

// Drains the terminal: true when Escape was among the keys.
static bool ptc_console_escape(const ptc_console_state *s) {
    bool escape = false;
    unsigned char bytes[256];
    ssize_t n;
    while ((n = read(s->tty, bytes, sizeof bytes)) > 0)
        escape = escape || ptc_console_keys_escape(bytes, static_cast<size_t>(n));
    return escape;
}

extern "C" int ptc_present_frame(const uint32_t *pixels) {
    ptc_console_state *s = &ptc_cs;
    if (!s->open) return 1;
    // The buffer on the screen until the last flip completed is written only
    // once it has.
    ptc_console_wait_flip(s);
    if (!s->flip_pending) {
        int back = 1 - s->front;
        ptc_console_buffer *b = &s->buffers[back];
        const ptc_desktop_layout &l = s->layout;
        ptc_format_convert_scaled(
            ptc_format_xrgb8888, pixels + static_cast<size_t>(l.src_y) * s->width + l.src_x,
            static_cast<size_t>(s->width), l.width / l.k, l.height / l.k, l.k,
            b->map + static_cast<size_t>(l.y) * b->pitch + static_cast<size_t>(l.x) * 4, b->pitch);
        if (drmModePageFlip(s->card, s->crtc, b->fb, DRM_MODE_PAGE_FLIP_EVENT, s) == 0) {
            s->flip_pending = true;
            s->front = back;
            ptc_console_wait_flip(s);
        }
    }
    if (ptc_console_escape(s)) ptc_quit();
    return 1;
}

extern "C" void ptc_close_display() {
    if (!ptc_cs.open) return;
    ptc_console_wait_flip(&ptc_cs);
    ptc_console_release(&ptc_cs);
}
