// Where the desktop variant shows the picture in its window: the largest
// whole factor k >= 1 at which the frame fits, centred; in a window smaller
// than the frame, the frame's centre at k = 1. Pure; sizes in pixels.
#pragma once

struct ptc_desktop_layout {
    int k;              // each frame pixel a k x k block
    int x, y;           // where the picture starts in the window
    int src_x, src_y;   // the first frame pixel shown (non-zero when cropped)
    int width, height;  // the picture's size in the window, a multiple of k
};

// For a window_width x window_height window and a frame_width x
// frame_height frame (all > 0).
ptc_desktop_layout ptc_desktop_layout_for(int window_width, int window_height, int frame_width,
                                          int frame_height);

// As ptc_desktop_layout_for, but the picture no larger than bound_width x
// bound_height (> 0: what the screen can show): in a window larger than that
// (X allows 32767x32767) the picture takes the factor the bound allows,
// centred in the window, so its images never outgrow the screen.
ptc_desktop_layout ptc_desktop_layout_bounded(int window_width, int window_height, int frame_width,
                                              int frame_height, int bound_width, int bound_height);
