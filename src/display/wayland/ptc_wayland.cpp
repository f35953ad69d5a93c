// The compositor decides the surface's size (xdg_toplevel.configure, in
// logical pixels); the picture is laid out in the buffer's pixels, which are
// the output's own: the logical size times the output's whole buffer scale,
// or times the fractional scale the compositor prefers (wp_fractional_scale,
// shown through a viewport of the logical size). So the factor is the
// largest whole one in real pixels and the picture stays crisp; where no
// whole factor fits (a surface smaller than the frame) the frame's centre is
// shown at 1, as on X11. The scaling is done here, by the shared
// conversion: a viewport only ever maps buffer pixels one to one, since
// compositors filter a scaling viewport (weston's is bilinear).

#include "ptc_wayland.h"

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fractional-scale-v1.h"
#include "ptc_desktop_damage.h"
#include "ptc_desktop_layout.h"
#include "ptc_format.h"
#include "ptc_quit.h"
#include "ptc_wait.h"
#include "viewporter.h"
#include "xdg-decoration-unstable-v1.h"
#include "xdg-shell.h"

namespace {

constexpr int ptc_wl_buffers = 3;
constexpr int ptc_wl_outputs = 8;
// How long a present waits for the frame callback before it shows the next
// frame anyway: a hidden surface gets none, and the run must still end.
constexpr int ptc_wl_frame_wait_ms = 250;
// How long the open waits for the first configure.
constexpr int ptc_wl_open_wait_ms = 5000;
// Linux input event codes, for a keyboard that sends no keymap.
constexpr uint32_t ptc_wl_code_escape = 1, ptc_wl_code_f11 = 87;

struct ptc_wl_buffer {
    wl_buffer *buffer;
    uint32_t *data;  // the mapped pool, width * height pixels
    size_t bytes;
    int width, height;
    bool busy;                 // attached, not yet released
    ptc_desktop_layout drawn;  // the layout its borders were cleared for
    bool cleared;
    ptc_damage stale;  // frame pixels where it does not hold the last frame
};

struct ptc_wl_output {
    wl_output *output;
    uint32_t name;  // the registry's
    int scale;
    bool entered;  // the surface is on it
};

struct ptc_wl {
    wl_display *display;
    wl_registry *registry;
    wl_compositor *compositor;
    uint32_t compositor_version;
    wl_shm *shm;
    xdg_wm_base *wm_base;
    wl_seat *seat;
    wl_keyboard *keyboard;
    wl_pointer *pointer;
    wp_viewporter *viewporter;
    zxdg_decoration_manager_v1 *decoration_manager;
    wp_fractional_scale_manager_v1 *fractional_manager;
    ptc_wl_output outputs[ptc_wl_outputs];

    wl_surface *surface;
    xdg_surface *xdg;
    xdg_toplevel *toplevel;
    zxdg_toplevel_decoration_v1 *decoration;
    wp_viewport *viewport;
    wp_fractional_scale_v1 *fractional;
    wl_callback *frame;  // the last commit's frame callback, until done

    xkb_context *xkb;
    xkb_keymap *keymap;
    xkb_state *keys;

    int frame_width, frame_height;
    // The last configure, not yet acknowledged.
    bool configure_pending;
    uint32_t configure_serial;
    int configure_width, configure_height;
    bool configure_fullscreen;
    // In force: the logical size, the scale (in 120ths) and the buffers'
    // size in the output's pixels.
    bool configured;
    int width, height;
    bool fullscreen;
    int scale120;  // the fractional scale preferred, 0 until one comes
    int buffer_scale;
    int buffer_width, buffer_height;
    ptc_desktop_layout layout;
    ptc_wl_buffer buffers[ptc_wl_buffers];
    uint32_t *last;  // the last frame shown (malloc'd), to find what changed
    bool last_valid;

    bool quit;    // Escape or close came
    int toggles;  // F11 presses not yet acted on
};

ptc_wl ptc_wl_state;

// A failure mid-run ends it in one line, as on X11.
[[noreturn]] void ptc_wl_die() {
    ptc_wl &s = ptc_wl_state;
    int error = wl_display_get_error(s.display);
    const char *name = getenv("WAYLAND_DISPLAY");
    if (!name || !*name) name = "wayland-0";
    if (error == EPROTO) {
        const wl_interface *interface = nullptr;
        uint32_t id = 0;
        uint32_t code = wl_display_get_protocol_error(s.display, &interface, &id);
        fprintf(stderr, "%s: Wayland protocol error %u on %s@%u from %s\n",
                program_invocation_short_name, code, interface ? interface->name : "?", id, name);
    } else {
        fprintf(stderr, "%s: Wayland connection to %s broken\n", program_invocation_short_name,
                name);
    }
    exit(1);
}

// Sends what is queued, then reads and handles the events that come within
// timeout_ms (-1: waits for some). False: the connection failed.
bool ptc_wl_pump(int timeout_ms) {
    wl_display *d = ptc_wl_state.display;
    while (wl_display_prepare_read(d) != 0)
        if (wl_display_dispatch_pending(d) < 0) return false;
    pollfd p = {wl_display_get_fd(d), POLLIN, 0};
    // A full socket (EAGAIN) drains while we wait for the reply.
    if (wl_display_flush(d) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(d);
        return false;
    }
    int n = poll(&p, 1, timeout_ms);
    if (n > 0) {
        if (wl_display_read_events(d) < 0) return false;
        // A hung-up socket with nothing left to read is an ending too.
        if ((p.revents & (POLLHUP | POLLERR)) && !(p.revents & POLLIN)) return false;
    } else {
        wl_display_cancel_read(d);
        if (n < 0 && errno != EINTR) return false;
    }
    return wl_display_dispatch_pending(d) >= 0 && wl_display_get_error(d) == 0;
}

void ptc_wl_pump_or_die(int timeout_ms) {
    if (!ptc_wl_pump(timeout_ms)) ptc_wl_die();
}

void ptc_wl_buffer_free(ptc_wl_buffer *b) {
    if (b->buffer) wl_buffer_destroy(b->buffer);
    if (b->data) munmap(b->data, b->bytes);
    *b = ptc_wl_buffer{};
}

void ptc_wl_buffer_release(void *data, wl_buffer *) {
    static_cast<ptc_wl_buffer *>(data)->busy = false;
}
const wl_buffer_listener ptc_wl_buffer_listener = {ptc_wl_buffer_release};

// A width x height XRGB8888 buffer in a pool of its own. False: nothing made.
bool ptc_wl_buffer_make(ptc_wl_buffer *b, int width, int height) {
    ptc_wl &s = ptc_wl_state;
    size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    if (bytes > INT32_MAX) return false;
    int fd = memfd_create("kelvra-frame", MFD_CLOEXEC);
    if (fd < 0) return false;
    void *data = MAP_FAILED;
    if (ftruncate(fd, static_cast<off_t>(bytes)) == 0)
        data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) {
        close(fd);
        return false;
    }
    wl_shm_pool *pool = wl_shm_create_pool(s.shm, fd, static_cast<int32_t>(bytes));
    close(fd);  // the compositor has its own copy once the request is sent
    *b = ptc_wl_buffer{};
    b->buffer =
        wl_shm_pool_create_buffer(pool, 0, width, height, width * 4, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    b->data = static_cast<uint32_t *>(data);
    b->bytes = bytes;
    b->width = width;
    b->height = height;
    wl_buffer_add_listener(b->buffer, &ptc_wl_buffer_listener, b);
    return true;
}

// --- the surface's scale -------------------------------------------------

// The whole buffer scale: the largest of the outputs the surface is on (1
// before it is on any).
int ptc_wl_output_scale() {
    int scale = 1;
    for (const ptc_wl_output &o : ptc_wl_state.outputs)
        if (o.output && o.entered && o.scale > scale) scale = o.scale;
    return scale;
}

void ptc_wl_surface_enter(void *, wl_surface *, wl_output *output) {
    for (ptc_wl_output &o : ptc_wl_state.outputs)
        if (o.output == output) o.entered = true;
}
void ptc_wl_surface_leave(void *, wl_surface *, wl_output *output) {
    for (ptc_wl_output &o : ptc_wl_state.outputs)
        if (o.output == output) o.entered = false;
}
// Listeners that newer headers grow are filled field by field from a zeroed
// struct: the events added for versions this client does not bind stay null
// (they are never sent), and the file builds against every release's headers.
const wl_surface_listener ptc_wl_surface_listener = [] {
    wl_surface_listener l{};
    l.enter = ptc_wl_surface_enter;
    l.leave = ptc_wl_surface_leave;
    return l;
}();

void ptc_wl_output_geometry(void *, wl_output *, int32_t, int32_t, int32_t, int32_t, int32_t,
                            const char *, const char *, int32_t) {}
void ptc_wl_output_mode(void *, wl_output *, uint32_t, int32_t, int32_t, int32_t) {}
void ptc_wl_output_done(void *, wl_output *) {}
void ptc_wl_output_scale_event(void *data, wl_output *, int32_t scale) {
    static_cast<ptc_wl_output *>(data)->scale = scale > 0 ? scale : 1;
}
const wl_output_listener ptc_wl_output_listener = [] {
    wl_output_listener l{};
    l.geometry = ptc_wl_output_geometry;
    l.mode = ptc_wl_output_mode;
    l.done = ptc_wl_output_done;
    l.scale = ptc_wl_output_scale_event;
    return l;
}();

void ptc_wl_preferred_scale(void *, wp_fractional_scale_v1 *, uint32_t scale) {
    ptc_wl_state.scale120 = static_cast<int>(scale);
}
const wp_fractional_scale_v1_listener ptc_wl_fractional_listener = {ptc_wl_preferred_scale};

// --- the toplevel ----------------------------------------------------------

void ptc_wl_ping(void *, xdg_wm_base *base, uint32_t serial) {
    xdg_wm_base_pong(base, serial);
}
const xdg_wm_base_listener ptc_wl_wm_base_listener = {ptc_wl_ping};

void ptc_wl_xdg_configure(void *, xdg_surface *, uint32_t serial) {
    ptc_wl_state.configure_serial = serial;
    ptc_wl_state.configure_pending = true;
}
const xdg_surface_listener ptc_wl_xdg_listener = {ptc_wl_xdg_configure};

void ptc_wl_toplevel_configure(void *, xdg_toplevel *, int32_t width, int32_t height,
                               wl_array *states) {
    ptc_wl &s = ptc_wl_state;
    s.configure_width = width;
    s.configure_height = height;
    s.configure_fullscreen = false;
    const uint32_t *state = static_cast<const uint32_t *>(states->data);
    for (size_t i = 0; i < states->size / sizeof *state; i++)
        if (state[i] == XDG_TOPLEVEL_STATE_FULLSCREEN) s.configure_fullscreen = true;
}
void ptc_wl_toplevel_close(void *, xdg_toplevel *) {
    ptc_wl_state.quit = true;
}
const xdg_toplevel_listener ptc_wl_toplevel_listener = [] {
    xdg_toplevel_listener l{};
    l.configure = ptc_wl_toplevel_configure;
    l.close = ptc_wl_toplevel_close;
    return l;
}();

void ptc_wl_decoration_configure(void *, zxdg_toplevel_decoration_v1 *, uint32_t) {}
const zxdg_toplevel_decoration_v1_listener ptc_wl_decoration_listener = {
    ptc_wl_decoration_configure};

void ptc_wl_frame_done(void *, wl_callback *callback, uint32_t) {
    wl_callback_destroy(callback);
    ptc_wl_state.frame = nullptr;
}
const wl_callback_listener ptc_wl_frame_listener = {ptc_wl_frame_done};

// --- input -----------------------------------------------------------------

void ptc_wl_keymap(void *, wl_keyboard *, uint32_t format, int32_t fd, uint32_t size) {
    ptc_wl &s = ptc_wl_state;
    if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0) {
        void *map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (map != MAP_FAILED) {
            xkb_keymap *keymap =
                xkb_keymap_new_from_buffer(s.xkb, static_cast<const char *>(map),
                                           strnlen(static_cast<const char *>(map), size),
                                           XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
            munmap(map, size);
            xkb_state *keys = keymap ? xkb_state_new(keymap) : nullptr;
            if (keys) {
                xkb_state_unref(s.keys);
                xkb_keymap_unref(s.keymap);
                s.keymap = keymap;
                s.keys = keys;
            } else {
                xkb_keymap_unref(keymap);
            }
        }
    }
    close(fd);
}
void ptc_wl_key_enter(void *, wl_keyboard *, uint32_t, wl_surface *, wl_array *) {}
void ptc_wl_key_leave(void *, wl_keyboard *, uint32_t, wl_surface *) {}
void ptc_wl_key(void *, wl_keyboard *, uint32_t, uint32_t, uint32_t key, uint32_t state) {
    ptc_wl &s = ptc_wl_state;
    if (state != WL_KEYBOARD_KEY_STATE_PRESSED) return;
    // Without a keymap, the evdev codes of a plain keyboard.
    bool escape = key == ptc_wl_code_escape, f11 = key == ptc_wl_code_f11;
    if (s.keys) {
        xkb_keysym_t sym = xkb_state_key_get_one_sym(s.keys, key + 8);  // evdev to XKB codes
        escape = sym == XKB_KEY_Escape;
        f11 = sym == XKB_KEY_F11;
    }
    if (escape) s.quit = true;
    if (f11) s.toggles++;
}
void ptc_wl_modifiers(void *, wl_keyboard *, uint32_t, uint32_t depressed, uint32_t latched,
                      uint32_t locked, uint32_t group) {
    ptc_wl &s = ptc_wl_state;
    if (s.keys) xkb_state_update_mask(s.keys, depressed, latched, locked, 0, 0, group);
}
void ptc_wl_repeat_info(void *, wl_keyboard *, int32_t, int32_t) {}
const wl_keyboard_listener ptc_wl_keyboard_listener = [] {
    wl_keyboard_listener l{};
    l.keymap = ptc_wl_keymap;
    l.enter = ptc_wl_key_enter;
    l.leave = ptc_wl_key_leave;
    l.key = ptc_wl_key;
    l.modifiers = ptc_wl_modifiers;
    l.repeat_info = ptc_wl_repeat_info;
    return l;
}();

// The pointer is hidden over the surface, as on X11.
void ptc_wl_pointer_enter(void *, wl_pointer *pointer, uint32_t serial, wl_surface *, wl_fixed_t,
                          wl_fixed_t) {
    wl_pointer_set_cursor(pointer, serial, nullptr, 0, 0);
}
void ptc_wl_pointer_leave(void *, wl_pointer *, uint32_t, wl_surface *) {}
void ptc_wl_pointer_motion(void *, wl_pointer *, uint32_t, wl_fixed_t, wl_fixed_t) {}
void ptc_wl_pointer_button(void *, wl_pointer *, uint32_t, uint32_t, uint32_t, uint32_t) {}
void ptc_wl_pointer_axis(void *, wl_pointer *, uint32_t, uint32_t, wl_fixed_t) {}
void ptc_wl_pointer_frame(void *, wl_pointer *) {}
void ptc_wl_pointer_axis_source(void *, wl_pointer *, uint32_t) {}
void ptc_wl_pointer_axis_stop(void *, wl_pointer *, uint32_t, uint32_t) {}
void ptc_wl_pointer_axis_discrete(void *, wl_pointer *, uint32_t, int32_t) {}
const wl_pointer_listener ptc_wl_pointer_listener = [] {
    wl_pointer_listener l{};
    l.enter = ptc_wl_pointer_enter;
    l.leave = ptc_wl_pointer_leave;
    l.motion = ptc_wl_pointer_motion;
    l.button = ptc_wl_pointer_button;
    l.axis = ptc_wl_pointer_axis;
    l.frame = ptc_wl_pointer_frame;
    l.axis_source = ptc_wl_pointer_axis_source;
    l.axis_stop = ptc_wl_pointer_axis_stop;
    l.axis_discrete = ptc_wl_pointer_axis_discrete;
    return l;
}();

void ptc_wl_capabilities(void *, wl_seat *seat, uint32_t caps) {
    ptc_wl &s = ptc_wl_state;
    bool keyboard = caps & WL_SEAT_CAPABILITY_KEYBOARD, pointer = caps & WL_SEAT_CAPABILITY_POINTER;
    if (keyboard && !s.keyboard) {
        s.keyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(s.keyboard, &ptc_wl_keyboard_listener, nullptr);
    } else if (!keyboard && s.keyboard) {
        wl_keyboard_destroy(s.keyboard);
        s.keyboard = nullptr;
    }
    if (pointer && !s.pointer) {
        s.pointer = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(s.pointer, &ptc_wl_pointer_listener, nullptr);
    } else if (!pointer && s.pointer) {
        wl_pointer_destroy(s.pointer);
        s.pointer = nullptr;
    }
}
void ptc_wl_seat_name(void *, wl_seat *, const char *) {}
const wl_seat_listener ptc_wl_seat_listener = [] {
    wl_seat_listener l{};
    l.capabilities = ptc_wl_capabilities;
    l.name = ptc_wl_seat_name;
    return l;
}();

// --- globals ---------------------------------------------------------------

template <typename T>
T *ptc_wl_bind(wl_registry *r, uint32_t name, const wl_interface *interface, uint32_t offered,
               uint32_t wanted) {
    return static_cast<T *>(
        wl_registry_bind(r, name, interface, offered < wanted ? offered : wanted));
}

void ptc_wl_global(void *, wl_registry *r, uint32_t name, const char *interface, uint32_t version) {
    ptc_wl &s = ptc_wl_state;
    if (!strcmp(interface, wl_compositor_interface.name) && !s.compositor) {
        s.compositor_version = version < 4 ? version : 4;  // 4: damage in buffer pixels
        s.compositor = ptc_wl_bind<wl_compositor>(r, name, &wl_compositor_interface, version, 4);
    } else if (!strcmp(interface, wl_shm_interface.name) && !s.shm) {
        s.shm = ptc_wl_bind<wl_shm>(r, name, &wl_shm_interface, version, 1);
    } else if (!strcmp(interface, xdg_wm_base_interface.name) && !s.wm_base) {
        s.wm_base = ptc_wl_bind<xdg_wm_base>(r, name, &xdg_wm_base_interface, version, 3);
        xdg_wm_base_add_listener(s.wm_base, &ptc_wl_wm_base_listener, nullptr);
    } else if (!strcmp(interface, wl_seat_interface.name) && !s.seat) {
        s.seat = ptc_wl_bind<wl_seat>(r, name, &wl_seat_interface, version, 5);
        wl_seat_add_listener(s.seat, &ptc_wl_seat_listener, nullptr);
    } else if (!strcmp(interface, wl_output_interface.name) && version >= 2) {
        for (ptc_wl_output &o : s.outputs) {
            if (o.output) continue;
            o = {ptc_wl_bind<wl_output>(r, name, &wl_output_interface, version, 2), name, 1, false};
            wl_output_add_listener(o.output, &ptc_wl_output_listener, &o);
            break;
        }
    } else if (!strcmp(interface, wp_viewporter_interface.name) && !s.viewporter) {
        s.viewporter = ptc_wl_bind<wp_viewporter>(r, name, &wp_viewporter_interface, version, 1);
    } else if (!strcmp(interface, zxdg_decoration_manager_v1_interface.name) &&
               !s.decoration_manager) {
        s.decoration_manager = ptc_wl_bind<zxdg_decoration_manager_v1>(
            r, name, &zxdg_decoration_manager_v1_interface, version, 1);
    } else if (!strcmp(interface, wp_fractional_scale_manager_v1_interface.name) &&
               !s.fractional_manager) {
        s.fractional_manager = ptc_wl_bind<wp_fractional_scale_manager_v1>(
            r, name, &wp_fractional_scale_manager_v1_interface, version, 1);
    }
}
void ptc_wl_global_remove(void *, wl_registry *, uint32_t name) {
    for (ptc_wl_output &o : ptc_wl_state.outputs)
        if (o.output && o.name == name) {
            wl_output_destroy(o.output);
            o = ptc_wl_output{};
        }
}
const wl_registry_listener ptc_wl_registry_listener = {ptc_wl_global, ptc_wl_global_remove};

// --- frames ----------------------------------------------------------------

// Takes a new configure: acknowledged here, in force from this frame on;
// the buffers' size follows the logical size and the scale.
void ptc_wl_follow_configure() {
    ptc_wl &s = ptc_wl_state;
    if (s.configure_pending) {
        s.configure_pending = false;
        xdg_surface_ack_configure(s.xdg, s.configure_serial);
        // Zero leaves the size to us: the frame's.
        s.width = s.configure_width > 0 ? s.configure_width : s.frame_width;
        s.height = s.configure_height > 0 ? s.configure_height : s.frame_height;
        s.fullscreen = s.configure_fullscreen;
        s.configured = true;
    }
    int bw, bh;
    if (s.viewport && s.scale120 > 0) {
        // One buffer pixel per output pixel, the viewport giving the
        // logical size.
        bw = (s.width * s.scale120 + 60) / 120;
        bh = (s.height * s.scale120 + 60) / 120;
        if (bw < 1) bw = 1;
        if (bh < 1) bh = 1;
        if (bw != s.buffer_width || bh != s.buffer_height)
            wp_viewport_set_destination(s.viewport, s.width, s.height);
        // A whole buffer scale set before would have to divide the size.
        if (s.buffer_scale != 1) {
            wl_surface_set_buffer_scale(s.surface, 1);
            s.buffer_scale = 1;
        }
    } else {
        int scale = ptc_wl_output_scale();
        if (scale != s.buffer_scale) {
            wl_surface_set_buffer_scale(s.surface, scale);
            s.buffer_scale = scale;
        }
        bw = s.width * scale;
        bh = s.height * scale;
    }
    if (bw != s.buffer_width || bh != s.buffer_height) {
        s.buffer_width = bw;
        s.buffer_height = bh;
        s.layout = ptc_desktop_layout_for(bw, bh, s.frame_width, s.frame_height);
    }
}

bool ptc_wl_same_layout(const ptc_desktop_layout &a, const ptc_desktop_layout &b) {
    return a.k == b.k && a.x == b.x && a.y == b.y && a.src_x == b.src_x && a.src_y == b.src_y &&
           a.width == b.width && a.height == b.height;
}

// A buffer of the present size that the compositor has released, made anew
// if its size is old. Waits for a release when all are in use.
ptc_wl_buffer *ptc_wl_free_buffer() {
    ptc_wl &s = ptc_wl_state;
    for (;;) {
        for (ptc_wl_buffer &b : s.buffers) {
            if (b.busy) continue;
            if (b.buffer && b.width == s.buffer_width && b.height == s.buffer_height) return &b;
            ptc_wl_buffer_free(&b);
            if (!ptc_wl_buffer_make(&b, s.buffer_width, s.buffer_height)) {
                fprintf(stderr, "%s: cannot make a %dx%d Wayland buffer\n",
                        program_invocation_short_name, s.buffer_width, s.buffer_height);
                exit(1);
            }
            return &b;
        }
        ptc_wl_pump_or_die(-1);
        if (s.quit) ptc_quit();
    }
}

// Waits for the frame callback of the last commit: the compositor's sign
// that it is time for the next frame.
void ptc_wl_wait_frame() {
    ptc_wl &s = ptc_wl_state;
    long long end = ptc_wait_now_ms() + ptc_wl_frame_wait_ms;
    while (s.frame && !s.quit) {
        long long left = end - ptc_wait_now_ms();
        if (left <= 0) {
            // Shown or not, the next frame goes now; its own callback
            // takes over.
            wl_callback_destroy(s.frame);
            s.frame = nullptr;
            break;
        }
        ptc_wl_pump_or_die(static_cast<int>(left));
    }
}

// Acts on the input that came: the user's quit, then the F11 presses.
void ptc_wl_handle_input() {
    ptc_wl &s = ptc_wl_state;
    if (s.quit) ptc_quit();
    for (; s.toggles > 0; s.toggles--) {
        if (s.fullscreen)
            xdg_toplevel_unset_fullscreen(s.toplevel);
        else
            xdg_toplevel_set_fullscreen(s.toplevel, nullptr);
        // Until its configure comes, a second press toggles back.
        s.fullscreen = !s.fullscreen;
    }
}

}  // namespace

bool ptc_wayland_open(const char *title, int width, int height) {
    ptc_wl &s = ptc_wl_state;
    if (s.display || width <= 0 || height <= 0) return false;
    s = ptc_wl{};
    s.frame_width = width;
    s.frame_height = height;
    s.buffer_scale = 1;
    s.display = wl_display_connect(nullptr);
    if (!s.display) return false;
    s.xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    s.registry = wl_display_get_registry(s.display);
    wl_registry_add_listener(s.registry, &ptc_wl_registry_listener, nullptr);
    // The globals, then their first events (the seat's, the outputs').
    if (!s.xkb || wl_display_roundtrip(s.display) < 0 || !s.compositor || !s.shm || !s.wm_base ||
        wl_display_roundtrip(s.display) < 0) {
        ptc_wayland_close();
        return false;
    }

    s.surface = wl_compositor_create_surface(s.compositor);
    wl_surface_add_listener(s.surface, &ptc_wl_surface_listener, nullptr);
    s.xdg = xdg_wm_base_get_xdg_surface(s.wm_base, s.surface);
    xdg_surface_add_listener(s.xdg, &ptc_wl_xdg_listener, nullptr);
    s.toplevel = xdg_surface_get_toplevel(s.xdg);
    xdg_toplevel_add_listener(s.toplevel, &ptc_wl_toplevel_listener, nullptr);
    xdg_toplevel_set_title(s.toplevel, title);
    // The desktop entry's name, so that docks and task bars match the window.
    xdg_toplevel_set_app_id(s.toplevel, "kelvra");
    // Asked before the first commit, so the first frame is already fullscreen.
    xdg_toplevel_set_fullscreen(s.toplevel, nullptr);
    if (s.decoration_manager) {
        s.decoration =
            zxdg_decoration_manager_v1_get_toplevel_decoration(s.decoration_manager, s.toplevel);
        zxdg_toplevel_decoration_v1_add_listener(s.decoration, &ptc_wl_decoration_listener,
                                                 nullptr);
        zxdg_toplevel_decoration_v1_set_mode(s.decoration,
                                             ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
    }
    if (s.fractional_manager && s.viewporter) {
        s.viewport = wp_viewporter_get_viewport(s.viewporter, s.surface);
        s.fractional =
            wp_fractional_scale_manager_v1_get_fractional_scale(s.fractional_manager, s.surface);
        wp_fractional_scale_v1_add_listener(s.fractional, &ptc_wl_fractional_listener, nullptr);
    }
    wl_surface_commit(s.surface);

    long long end = ptc_wait_now_ms() + ptc_wl_open_wait_ms;
    while (!s.configure_pending) {
        long long left = end - ptc_wait_now_ms();
        if (left <= 0 || !ptc_wl_pump(static_cast<int>(left))) {
            ptc_wayland_close();
            return false;
        }
    }
    return true;
}

void ptc_wayland_present(const uint32_t *pixels) {
    ptc_wl &s = ptc_wl_state;
    if (!s.display) return;
    ptc_wl_wait_frame();
    ptc_wl_handle_input();
    ptc_wl_follow_configure();
    ptc_wl_buffer *b = ptc_wl_free_buffer();
    const ptc_desktop_layout &l = s.layout;
    const int fw = s.frame_width, fh = s.frame_height;
    const ptc_damage whole = {0, 0, fw, fh};
    bool clear = !b->cleared || !ptc_wl_same_layout(b->drawn, l);
    if (clear) {
        // The borders black; the padding byte set too, since some
        // compositors' screen captures read it as alpha.
        for (size_t i = 0, n = b->bytes / 4; i < n; i++)
            b->data[i] = 0xff000000u;
        b->drawn = l;
        b->cleared = true;
        b->stale = whole;
    }
    // What changed since the last frame: the surface's damage, and what
    // every buffer lacks on top of what it lacked; only this buffer's lack
    // is converted (the cube covers a tenth of the frame).
    if (!s.last) s.last = static_cast<uint32_t *>(malloc(static_cast<size_t>(fw) * fh * 4));
    ptc_damage changed = whole;
    if (s.last && s.last_valid) changed = ptc_damage_between(pixels, s.last, fw, fh);
    for (ptc_wl_buffer &o : s.buffers)
        o.stale = ptc_damage_union(o.stale, changed);
    if (s.last) {
        for (int y = changed.y0; y < changed.y1; y++)
            memcpy(s.last + static_cast<size_t>(y) * fw + changed.x0,
                   pixels + static_cast<size_t>(y) * fw + changed.x0,
                   static_cast<size_t>(changed.x1 - changed.x0) * 4);
        s.last_valid = true;
    }
    const ptc_damage shown = {l.src_x, l.src_y, l.src_x + l.width / l.k, l.src_y + l.height / l.k};
    const ptc_damage write = ptc_damage_clip(b->stale, shown);
    b->stale = {0, 0, 0, 0};
    ptc_format_convert_scaled(
        ptc_format_xrgb8888_opaque, pixels + static_cast<size_t>(write.y0) * fw + write.x0,
        static_cast<size_t>(fw), write.x1 - write.x0, write.y1 - write.y0, l.k,
        b->data + static_cast<size_t>(l.y + (write.y0 - l.src_y) * l.k) * b->width + l.x +
            (write.x0 - l.src_x) * l.k,
        static_cast<size_t>(b->width) * 4);
    wl_surface_attach(s.surface, b->buffer, 0, 0);
    if (s.compositor_version >= 4) {
        const ptc_damage d = ptc_damage_clip(changed, shown);
        if (clear)
            wl_surface_damage_buffer(s.surface, 0, 0, b->width, b->height);
        else if (d.x0 < d.x1)
            wl_surface_damage_buffer(s.surface, l.x + (d.x0 - l.src_x) * l.k,
                                     l.y + (d.y0 - l.src_y) * l.k, (d.x1 - d.x0) * l.k,
                                     (d.y1 - d.y0) * l.k);
    } else {
        wl_surface_damage(s.surface, 0, 0, INT32_MAX, INT32_MAX);
    }
    b->busy = true;
    s.frame = wl_surface_frame(s.surface);
    wl_callback_add_listener(s.frame, &ptc_wl_frame_listener, nullptr);
    wl_surface_commit(s.surface);
    // Sends the frame and takes what input has come, without waiting.
    ptc_wl_pump_or_die(0);
    ptc_wl_handle_input();
}

void ptc_wayland_close() {
    ptc_wl &s = ptc_wl_state;
    if (!s.display) return;
    for (ptc_wl_buffer &b : s.buffers)
        ptc_wl_buffer_free(&b);
    free(s.last);
    if (s.frame) wl_callback_destroy(s.frame);
    if (s.fractional) wp_fractional_scale_v1_destroy(s.fractional);
    if (s.viewport) wp_viewport_destroy(s.viewport);
    if (s.decoration) zxdg_toplevel_decoration_v1_destroy(s.decoration);
    if (s.toplevel) xdg_toplevel_destroy(s.toplevel);
    if (s.xdg) xdg_surface_destroy(s.xdg);
    if (s.surface) wl_surface_destroy(s.surface);
    if (s.keyboard) wl_keyboard_destroy(s.keyboard);
    if (s.pointer) wl_pointer_destroy(s.pointer);
    if (s.seat) wl_seat_destroy(s.seat);
    for (ptc_wl_output &o : s.outputs)
        if (o.output) wl_output_destroy(o.output);
    if (s.fractional_manager) wp_fractional_scale_manager_v1_destroy(s.fractional_manager);
    if (s.decoration_manager) zxdg_decoration_manager_v1_destroy(s.decoration_manager);
    if (s.viewporter) wp_viewporter_destroy(s.viewporter);
    if (s.wm_base) xdg_wm_base_destroy(s.wm_base);
    if (s.shm) wl_shm_destroy(s.shm);
    if (s.compositor) wl_compositor_destroy(s.compositor);
    if (s.registry) wl_registry_destroy(s.registry);
    // The destroys reach the compositor before the socket closes.
    wl_display_flush(s.display);
    wl_display_disconnect(s.display);
    xkb_state_unref(s.keys);
    xkb_keymap_unref(s.keymap);
    xkb_context_unref(s.xkb);
    s = ptc_wl{};
}
