// Where the web kit puts the frame in the page's box, in device pixels (CSS
// pixels times devicePixelRatio). Pure; no browser needed.
// The rule: the largest whole factor k of device pixels per frame pixel that
// fits, centred (the desktop kit's layout), so every frame pixel is a k x k
// block. Where that leaves the picture small, the frame fills the box instead,
// keeping its shape, at a fractional factor shown nearest-pixel: where even
// one device pixel per frame pixel does not fit (k would be 0), and on a
// dense screen (two or more device pixels per CSS pixel, such as a phone)
// where k is 1: there a frame pixel is 1 or 2 device pixels, steps too fine
// to see.
#pragma once

struct ptc_web_layout {
    bool whole;         // every frame pixel a k x k block of device pixels
    int k;              // the whole factor (0 when not whole)
    int x, y;           // where the picture starts in the box
    int width, height;  // the picture's size
};

// For a box of box_width x box_height device pixels (>= 1) and a frame of
// frame_width x frame_height pixels (> 0); dense: the screen has two or more
// device pixels per CSS pixel.
ptc_web_layout ptc_web_layout_for(int box_width, int box_height, bool dense, int frame_width,
                                  int frame_height);
