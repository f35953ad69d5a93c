// The Wayland backend of the desktop variant: an xdg_toplevel (title, app_id
// "kelvra") asked for fullscreen before its first commit, the frame at the
// largest whole factor of the configured size in the output's own pixels,
// centred on black, in wl_shm XRGB8888 buffers used in turn (each written
// only after the compositor released it). Each present first waits for the
// frame callback of the one before, so at most one frame is shown per
// refresh. F11 toggles fullscreen; Escape and the compositor's close take
// the user's quit (ptc_quit).
//
// One thread, one connection per process. Once open, a lost connection or a
// protocol error ends the process with status 1 and one line on stderr.
#pragma once

#include <cstdint>

// The compositor in WAYLAND_DISPLAY (or the default socket). True: it offers
// xdg_wm_base and wl_shm, and the surface has its first configure. False:
// nothing is left open and nothing was printed.
bool ptc_wayland_open(const char *title, int width, int height);
// Shows the width x height frame given at open (0x00RRGGBB, rows packed),
// then handles the input that came. Blocks for the refresh (at most about a
// quarter of a second while the compositor shows nothing of the surface).
void ptc_wayland_present(const uint32_t *pixels);
// Destroys the surface and disconnects; nothing when not open.
void ptc_wayland_close();
