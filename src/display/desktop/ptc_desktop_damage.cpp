/*
 * Compares two frames row by row, growing one box around the differences, and joins or intersects
 * such boxes. No state is kept between calls; an empty comparison or intersection comes back as
 * all zeros.
 */
#include "ptc_desktop_damage.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

ptc_damage ptc_damage_between(const uint32_t *frame, const uint32_t *earlier, int width,
                              int height) {
    const size_t w = static_cast<size_t>(width), row_bytes = w * 4;
    // Starts inside out, so the first differing row is scanned from both edges and min and max
    // then take its bounds.
    ptc_damage d = {width, height, 0, 0};
    for (int y = 0; y < height; y++) {
        const uint32_t *a = frame + static_cast<size_t>(y) * w;
        const uint32_t *b = earlier + static_cast<size_t>(y) * w;
        if (memcmp(a, b, row_bytes) == 0) continue;
        // Only the margins not yet known to hold a change are scanned, a
        // block of pixels at a time, then the pixels of the block that
        // differs.
        constexpr int block = 16;
        // With width 64 and only pixel 20 changed, left goes 0, 16, then 20, and right goes 64,
        // 48, 32, then 21: the box spans [20, 21).
        int left = 0, right = width;
        while (left + block <= d.x0 && memcmp(a + left, b + left, block * 4) == 0)
            left += block;
        while (left < d.x0 && a[left] == b[left])
            left++;
        while (right - block >= d.x1 &&
               memcmp(a + right - block, b + right - block, block * 4) == 0)
            right -= block;
        while (right > d.x1 && a[right - 1] == b[right - 1])
            right--;
        d.x0 = std::min(d.x0, left);
        d.x1 = std::max(d.x1, right);
        d.y0 = std::min(d.y0, y);
        d.y1 = y + 1;
    }
    if (d.x0 >= d.x1 || d.y0 >= d.y1) return {0, 0, 0, 0};
    return d;
}

ptc_damage ptc_damage_union(ptc_damage a, ptc_damage b) {
    // An empty box must not reach the min and max: zeros would stretch the result to the frame's
    // origin.
    if (a.x0 >= a.x1 || a.y0 >= a.y1) return b;
    if (b.x0 >= b.x1 || b.y0 >= b.y1) return a;
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

ptc_damage ptc_damage_clip(ptc_damage a, ptc_damage b) {
    ptc_damage c = {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1),
                    std::min(a.y1, b.y1)};
    if (c.x0 >= c.x1 || c.y0 >= c.y1) return {0, 0, 0, 0};
    return c;
}
