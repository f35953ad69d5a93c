// The X11 backend of the desktop variant (ptc_desktop.cpp: the window, its
// layout, its shared images), behind the run-time choice of
// ptc_desktop_select.cpp. The same contract as ptc.h's three calls.
#pragma once

#include <cstdint>

int ptc_desktop_x11_open(const char *title, int width, int height);
int ptc_desktop_x11_present(const uint32_t *pixels);
void ptc_desktop_x11_close();
