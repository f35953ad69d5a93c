/*
 * Keeps the desktop layout when its whole factor fits and suits the screen, otherwise scales by
 * the tighter box ratio and centres.
 */
#include "ptc_web_layout.h"

#include <algorithm>

#include "ptc_desktop_layout.h"

ptc_web_layout ptc_web_layout_for(int box_width, int box_height, bool dense, int frame_width,
                                  int frame_height) {
    ptc_desktop_layout d = ptc_desktop_layout_for(box_width, box_height, frame_width, frame_height);
    // With k at 1, a 320-wide frame in a 300-wide box fails here and is scaled down.
    bool fits = d.k * frame_width <= box_width && d.k * frame_height <= box_height;
    if (fits && (d.k >= 2 || !dense)) return {true, d.k, d.x, d.y, d.width, d.height};

    // A 320x200 frame in a dense 400x700 box: min(1.25, 3.5) gives 400x250, placed at 0, 225.
    double scale = std::min(static_cast<double>(box_width) / frame_width,
                            static_cast<double>(box_height) / frame_height);
    // At least a pixel, whatever the box: the canvas never vanishes.
    int width = std::clamp(static_cast<int>(frame_width * scale), 1, box_width);
    int height = std::clamp(static_cast<int>(frame_height * scale), 1, box_height);
    return {false, 0, (box_width - width) / 2, (box_height - height) / 2, width, height};
}
