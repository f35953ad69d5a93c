// The display check's pattern: what the end-to-end screenshots are compared
// with must itself show an off-by-one.

#include "display_pattern.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

const int w = 640, h = 480;

std::vector<uint32_t> pattern() {
    // The filler has a non-zero top byte, so a pixel the drawing skips fails the check for high
    // bits below.
    std::vector<uint32_t> p(static_cast<size_t>(w) * h, 0xdeadbeef);
    display_pattern_draw(p.data(), w, h);
    return p;
}

uint32_t at(const std::vector<uint32_t> &p, int x, int y) {
    return p[static_cast<size_t>(y) * w + x];
}

TEST(DisplayPattern, CornerPixelsAloneInABlackBorder) {
    auto p = pattern();
    EXPECT_EQ(0xff0000u, at(p, 0, 0));
    EXPECT_EQ(0x00ff00u, at(p, w - 1, 0));
    EXPECT_EQ(0x0000ffu, at(p, 0, h - 1));
    EXPECT_EQ(0xffffffu, at(p, w - 1, h - 1));
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            bool corner = (x == 0 || x == w - 1) && (y == 0 || y == h - 1);
            // The 4 repeats display_pattern_border, which is private to the drawing code; change
            // both together.
            bool border = x < 4 || y < 4 || x >= w - 4 || y >= h - 4;
            if (border && !corner) {
                ASSERT_EQ(0u, at(p, x, y)) << x << "," << y;
            }
        }
    // Inside the border the picture starts at once: the first bar is white.
    EXPECT_EQ(0xffffffu, at(p, 4, 4));
    EXPECT_EQ(0xffffffu, at(p, 4, 5));
}

TEST(DisplayPattern, WritesEveryPixelWithNoHighBits) {
    auto p = pattern();
    for (uint32_t v : p)
        ASSERT_EQ(0u, v & 0xff000000u);
}

TEST(DisplayPattern, RampsReachEveryLevel) {
    auto p = pattern();
    std::set<uint32_t> reds;
    // Pixels without green or blue are the red ramp, plus black and full red from elsewhere.
    // Levels 1 to 254 can thus come only from the ramp, and a set of 256 means that none is
    // missing.
    for (uint32_t v : p)
        if ((v & 0x00ffff) == 0) reds.insert(v >> 16);
    EXPECT_EQ(256u, reds.size());
}

struct widen_row {
    const char *name;
    uint32_t pixel;
    int r, g, b;
    uint32_t shown;
};

// In distinct_555 the channel 0x34 keeps its top five bits, 6; 6 << 3 is 0x30 and 6 >> 2 adds 1,
// giving 0x31. The white row shows why the bits are repeated: a plain shift back would leave 0xf8
// instead of 0xff.
const widen_row widen[] = {
    {"eight_bits_unchanged", 0x123456, 8, 8, 8, 0x123456},
    {"white_565", 0xffffff, 5, 6, 5, 0xffffff},
    {"black_565", 0x000000, 5, 6, 5, 0x000000},
    {"half_565", 0x808080, 5, 6, 5, 0x848284},
    {"low_bits_dropped_555", 0x070307, 5, 5, 5, 0x000000},
    {"distinct_555", 0x123456, 5, 5, 5, 0x103152},
};

TEST(DisplayPattern, OnScreenWidensByRepeatingTheBits) {
    for (const widen_row &r : widen)
        EXPECT_EQ(r.shown, display_pattern_on_screen(r.pixel, r.r, r.g, r.b)) << r.name;
}

}  // namespace
