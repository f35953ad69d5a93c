// Which part of a frame changed since an earlier one, so that a paced
// present converts and shows only that (the cube covers a tenth of the
// frame; the rest repeats). Pure, no X; sizes in frame pixels.
#pragma once

#include <cstdint>

// A box of frame pixels, half-open: [x0, x1) x [y0, y1); empty when x0 >= x1.
struct ptc_damage {
    int x0, y0, x1, y1;
};

// The smallest box holding every pixel where frame and earlier differ (both
// width x height, rows packed): empty when they are the same.
ptc_damage ptc_damage_between(const uint32_t *frame, const uint32_t *earlier, int width,
                              int height);
// The box of a and b together.
ptc_damage ptc_damage_union(ptc_damage a, ptc_damage b);
// a within b.
ptc_damage ptc_damage_clip(ptc_damage a, ptc_damage b);
