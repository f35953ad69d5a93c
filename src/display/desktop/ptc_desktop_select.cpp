// The desktop kit's run-time choice of a backend: Wayland when
// WAYLAND_DISPLAY names a compositor that offers a shell and shared-memory
// buffers (even with DISPLAY set too), X11 otherwise. KELVRA_DISPLAY=wayland
// or x11 forces one; a forced backend that cannot open is a failed open, and
// so is any other value (with a line saying which values there are).

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ptc.h"
#include "ptc_desktop_x11.h"
#include "ptc_wayland.h"

namespace {

enum ptc_backend { ptc_backend_none, ptc_backend_x11, ptc_backend_wayland };

ptc_backend ptc_backend_open;

}  // namespace

int ptc_open_display(const char *title, int width, int height) {
    if (ptc_backend_open != ptc_backend_none) return 0;
    const char *forced = getenv("KELVRA_DISPLAY");
    bool any = !forced || !*forced;
    if (!any && strcmp(forced, "wayland") != 0 && strcmp(forced, "x11") != 0) {
        fprintf(stderr, "%s: KELVRA_DISPLAY must be wayland or x11, not \"%s\"\n",
                program_invocation_short_name, forced);
        return 0;
    }
    const char *wayland = getenv("WAYLAND_DISPLAY");
    bool try_wayland = any ? wayland && *wayland : !strcmp(forced, "wayland");
    if (try_wayland && ptc_wayland_open(title, width, height)) {
        ptc_backend_open = ptc_backend_wayland;
        return 1;
    }
    if ((any || !strcmp(forced, "x11")) && ptc_desktop_x11_open(title, width, height)) {
        ptc_backend_open = ptc_backend_x11;
        return 1;
    }
    return 0;
}

int ptc_present_frame(const uint32_t *pixels) {
    if (ptc_backend_open == ptc_backend_wayland)
        ptc_wayland_present(pixels);
    else if (ptc_backend_open == ptc_backend_x11)
        ptc_desktop_x11_present(pixels);
    return 1;
}

void ptc_close_display() {
    ptc_backend backend = ptc_backend_open;
    ptc_backend_open = ptc_backend_none;
    if (backend == ptc_backend_wayland) ptc_wayland_close();
    if (backend == ptc_backend_x11) ptc_desktop_x11_close();
}
