/*
 * Looks up a format from the default visual's channel masks and its depth's pixel size.
 */
#include "ptc_screen.h"

ptc_format ptc_screen_format(Display *display, int screen) {
    Visual *visual = DefaultVisual(display, screen);
    if (visual->c_class != TrueColor) return ptc_format_none;
    int depth = DefaultDepth(display, screen);
    // Depth is not pixel size: depth 24 often takes 32 bits. An unlisted depth leaves bits 0.
    int count = 0, bits = 0;
    XPixmapFormatValues *formats = XListPixmapFormats(display, &count);
    if (!formats) return ptc_format_none;
    for (int i = 0; i < count; i++)
        if (formats[i].depth == depth) bits = formats[i].bits_per_pixel;
    XFree(formats);
    return ptc_format_find(bits, visual->red_mask, visual->green_mask, visual->blue_mask);
}
