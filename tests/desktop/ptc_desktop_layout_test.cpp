/*
 * Checks how a 640 x 480 frame is placed in a window: scaled by the largest whole factor that
 * fits, centred, and cropped around its middle where the window is smaller. Two parameterised
 * suites, one for the window alone and one with an extra upper bound on the picture, feed tables
 * of sizes to the layout functions and compare each result through one shared helper.
 */
#include "ptc_desktop_layout.h"

#include <gtest/gtest.h>
#include "test_case.h"

namespace {

struct LayoutCase {
    const char *name;
    int window_width, window_height;
    // The width and height are in window pixels, after scaling: 1280 x 960 at k = 2. A non-zero
    // src_x or src_y appears only at k = 1, where the frame is cut.
    ptc_desktop_layout want;
};

// Non-fatal checks, so one failing case reports every field that differs.
void expect_layout(const ptc_desktop_layout &l, const ptc_desktop_layout &want) {
    EXPECT_EQ(l.k, want.k);
    EXPECT_EQ(l.x, want.x);
    EXPECT_EQ(l.y, want.y);
    EXPECT_EQ(l.src_x, want.src_x);
    EXPECT_EQ(l.src_y, want.src_y);
    EXPECT_EQ(l.width, want.width);
    EXPECT_EQ(l.height, want.height);
}

class PtcDesktopLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(PtcDesktopLayout, LargestWholeStepCentred) {
    const LayoutCase &c = GetParam();
    // At 1279 x 960 the width is one short of 2 * 640, so k stays 1 and x is (1279 - 640) / 2 =
    // 319, rounded down.
    expect_layout(ptc_desktop_layout_for(c.window_width, c.window_height, 640, 480), c.want);
}

// {k, x, y, src_x, src_y, width, height}
INSTANTIATE_TEST_SUITE_P(
    Windows, PtcDesktopLayout,
    testing::Values(LayoutCase{"Exact", 640, 480, {1, 0, 0, 0, 0, 640, 480}},
                    LayoutCase{"Xga", 1024, 768, {1, 192, 144, 0, 0, 640, 480}},
                    LayoutCase{"FullHd", 1920, 1080, {2, 320, 60, 0, 0, 1280, 960}},
                    LayoutCase{"Resized", 1300, 1000, {2, 10, 20, 0, 0, 1280, 960}},
                    LayoutCase{"OneShort", 1279, 960, {1, 319, 240, 0, 0, 640, 480}},
                    LayoutCase{"Wqhd", 2560, 1440, {3, 320, 0, 0, 0, 1920, 1440}},
                    LayoutCase{"Uhd", 3840, 2160, {4, 640, 120, 0, 0, 2560, 1920}},
                    LayoutCase{"Tall", 640, 2000, {1, 0, 760, 0, 0, 640, 480}},
                    LayoutCase{"Small", 320, 200, {1, 0, 0, 160, 140, 320, 200}},
                    LayoutCase{"Narrow", 101, 900, {1, 0, 210, 269, 0, 101, 480}},
                    LayoutCase{"OnePixel", 1, 1, {1, 0, 0, 319, 239, 1, 1}}),
    test_case_name);

struct BoundedCase {
    const char *name;
    // The bound limits the size of the picture, while centring still uses the whole window.
    int window_width, window_height, bound_width, bound_height;
    ptc_desktop_layout want;
};

class PtcDesktopLayoutBounded : public testing::TestWithParam<BoundedCase> {};

// The picture no larger than the bound (the screen), centred in the window;
// within the bound, the same as the unbounded layout.
TEST_P(PtcDesktopLayoutBounded, NoLargerThanTheScreen) {
    const BoundedCase &c = GetParam();
    // For a 4000 x 900 window bounded by 1920 x 1080, the bound's width allows k = 3 but the
    // window's height only 1; x is then (4000 - 640) / 2 = 1680.
    expect_layout(ptc_desktop_layout_bounded(c.window_width, c.window_height, 640, 480,
                                             c.bound_width, c.bound_height),
                  c.want);
}

// {k, x, y, src_x, src_y, width, height}
INSTANTIATE_TEST_SUITE_P(
    Windows, PtcDesktopLayoutBounded,
    testing::Values(
        BoundedCase{"ScreenSized", 1920, 1080, 1920, 1080, {2, 320, 60, 0, 0, 1280, 960}},
        BoundedCase{"WithinTheScreen", 1300, 1000, 1920, 1080, {2, 10, 20, 0, 0, 1280, 960}},
        BoundedCase{"LargerThanTheScreen", 3000, 2000, 1920, 1080, {2, 860, 520, 0, 0, 1280, 960}},
        BoundedCase{"XMaximum", 32767, 32767, 1920, 1080, {2, 15743, 15903, 0, 0, 1280, 960}},
        BoundedCase{"WiderOnly", 4000, 900, 1920, 1080, {1, 1680, 210, 0, 0, 640, 480}},
        BoundedCase{
            "ScreenSmallerThanTheFrame", 2000, 2000, 320, 200, {1, 840, 900, 160, 140, 320, 200}}),
    test_case_name);

}  // namespace
