#include "ptc_web_layout.h"

#include <gtest/gtest.h>
#include "test_case.h"

namespace {

struct WebLayoutCase {
    const char *name;
    int box_width, box_height;  // device pixels
    bool dense;
    ptc_web_layout want;
};

class PtcWebLayout : public testing::TestWithParam<WebLayoutCase> {};

TEST_P(PtcWebLayout, WholeFactorOrFitted) {
    const WebLayoutCase &c = GetParam();
    ptc_web_layout l = ptc_web_layout_for(c.box_width, c.box_height, c.dense, 640, 480);
    EXPECT_EQ(l.whole, c.want.whole);
    EXPECT_EQ(l.k, c.want.k);
    EXPECT_EQ(l.x, c.want.x);
    EXPECT_EQ(l.y, c.want.y);
    EXPECT_EQ(l.width, c.want.width);
    EXPECT_EQ(l.height, c.want.height);
    // Whatever the rule, the picture lies in the box.
    EXPECT_GE(l.x, 0);
    EXPECT_GE(l.y, 0);
    EXPECT_LE(l.x + l.width, c.box_width);
    EXPECT_LE(l.y + l.height, c.box_height);
}

// {whole, k, x, y, width, height}
INSTANTIATE_TEST_SUITE_P(
    Boxes, PtcWebLayout,
    testing::Values(
        WebLayoutCase{"FullHdFullscreen", 1920, 1080, false, {true, 2, 320, 60, 1280, 960}},
        WebLayoutCase{"UhdFullscreen", 3840, 2160, false, {true, 4, 640, 120, 2560, 1920}},
        WebLayoutCase{"FullHdUnderText", 1920, 954, false, {true, 1, 640, 237, 640, 480}},
        WebLayoutCase{"Scale1p5", 1920, 1011, false, {true, 2, 320, 25, 1280, 960}},
        WebLayoutCase{"Scale2", 2560, 1348, true, {true, 2, 640, 194, 1280, 960}},
        WebLayoutCase{"Scale3", 3840, 2022, true, {true, 4, 640, 51, 2560, 1920}},
        // A phone held upright at 3: k would be 1, a third of the width.
        WebLayoutCase{"PhoneUpright", 1170, 2154, true, {false, 0, 0, 638, 1170, 877}},
        WebLayoutCase{"DenseOneFits", 700, 600, true, {false, 0, 0, 37, 700, 525}},
        // Not even a pixel each: scaled down whole, dense or not.
        WebLayoutCase{"Small", 500, 360, false, {false, 0, 10, 0, 480, 360}},
        WebLayoutCase{"SmallDense", 320, 480, true, {false, 0, 0, 120, 320, 240}},
        WebLayoutCase{"Exact", 640, 480, false, {true, 1, 0, 0, 640, 480}},
        WebLayoutCase{"OnePixel", 1, 1, false, {false, 0, 0, 0, 1, 1}}),
    test_case_name);

}  // namespace
