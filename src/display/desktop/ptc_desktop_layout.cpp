/*
 * Picks one whole scale factor for both axes, then places or crops each axis on its own; the
 * bounded form does this in a smaller area and shifts the result.
 */
#include "ptc_desktop_layout.h"

#include <algorithm>

namespace {

// One axis: the picture centred when it fits, else the frame's centre.
void ptc_desktop_axis(int window, int frame, int k, int *start, int *src, int *size) {
    int scaled = k * frame;
    if (scaled <= window) {
        *start = (window - scaled) / 2;
        *src = 0;
        *size = scaled;
    } else {
        *start = 0;
        *src = (frame - window) / 2;
        *size = window;
    }
}

}  // namespace

ptc_desktop_layout ptc_desktop_layout_for(int window_width, int window_height, int frame_width,
                                          int frame_height) {
    ptc_desktop_layout l;
    // The tighter axis decides: 1920x1080 with a 640x400 frame gives min(3, 2) = 2. A window
    // smaller than the frame divides to 0, which is raised to 1.
    l.k = std::max(1, std::min(window_width / frame_width, window_height / frame_height));
    ptc_desktop_axis(window_width, frame_width, l.k, &l.x, &l.src_x, &l.width);
    ptc_desktop_axis(window_height, frame_height, l.k, &l.y, &l.src_y, &l.height);
    return l;
}

ptc_desktop_layout ptc_desktop_layout_bounded(int window_width, int window_height, int frame_width,
                                              int frame_height, int bound_width, int bound_height) {
    int width = std::min(window_width, bound_width);
    int height = std::min(window_height, bound_height);
    ptc_desktop_layout l = ptc_desktop_layout_for(width, height, frame_width, frame_height);
    // The layout so far is relative to the bounded area, so half the leftover window is added; it
    // is 0 when the window is within the bound.
    l.x += (window_width - width) / 2;
    l.y += (window_height - height) / 2;
    return l;
}
