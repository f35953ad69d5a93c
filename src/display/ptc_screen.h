// The X side of the screen formats, shared by both kit variants.
#pragma once

#include <X11/Xlib.h>

#include "ptc_format.h"

// The format of a screen's default visual at its default depth's bits per
// pixel: ptc_format_none unless the visual is TrueColor and listed.
ptc_format ptc_screen_format(Display *display, int screen);
