#include "ptc_desktop_damage.h"

#include <gtest/gtest.h>

#include <vector>
#include "test_case.h"

namespace {

constexpr int damage_width = 640, damage_height = 480;

struct DamageCase {
    const char *name;
    std::vector<std::pair<int, int>> changed;  // (x, y) pixels that differ
    ptc_damage want;
};

class PtcDesktopDamage : public testing::TestWithParam<DamageCase> {};

// The box between a frame and a copy with the given pixels changed, each
// changed in one channel only so that no comparison of whole blocks can
// miss it; the copy and the frame stay as they were.
TEST_P(PtcDesktopDamage, SmallestBoxOfTheChangedPixels) {
    const DamageCase &c = GetParam();
    std::vector<uint32_t> frame(damage_width * damage_height), earlier;
    for (size_t i = 0; i < frame.size(); i++)
        frame[i] = static_cast<uint32_t>(i * 2654435761u) & 0xffffff;
    earlier = frame;
    for (auto [x, y] : c.changed)
        earlier[static_cast<size_t>(y) * damage_width + x] ^= 0x000100;
    const std::vector<uint32_t> frame_before = frame, earlier_before = earlier;
    ptc_damage d = ptc_damage_between(frame.data(), earlier.data(), damage_width, damage_height);
    EXPECT_EQ(d.x0, c.want.x0);
    EXPECT_EQ(d.y0, c.want.y0);
    EXPECT_EQ(d.x1, c.want.x1);
    EXPECT_EQ(d.y1, c.want.y1);
    EXPECT_EQ(frame, frame_before);
    EXPECT_EQ(earlier, earlier_before);
}

// {x0, y0, x1, y1}
INSTANTIATE_TEST_SUITE_P(
    Frames, PtcDesktopDamage,
    testing::Values(DamageCase{"Same", {}, {0, 0, 0, 0}},
                    DamageCase{"OnePixel", {{100, 200}}, {100, 200, 101, 201}},
                    DamageCase{"FirstPixel", {{0, 0}}, {0, 0, 1, 1}},
                    DamageCase{"LastPixel", {{639, 479}}, {639, 479, 640, 480}},
                    DamageCase{"Corners", {{0, 0}, {639, 479}}, {0, 0, 640, 480}},
                    // A later row that widens the box on both sides, inside a
                    // block of pixels next to the box's edge.
                    DamageCase{
                        "WidenedLater", {{300, 10}, {298, 20}, {303, 30}}, {298, 10, 304, 31}},
                    DamageCase{"NarrowerLater", {{50, 5}, {590, 6}, {300, 7}}, {50, 5, 591, 8}},
                    DamageCase{"OneColumn", {{17, 3}, {17, 400}}, {17, 3, 18, 401}}),
    test_case_name);

struct BoxCase {
    const char *name;
    ptc_damage a, b, box_union, clip;
};

class PtcDesktopDamageBox : public testing::TestWithParam<BoxCase> {};

TEST_P(PtcDesktopDamageBox, UnionAndClip) {
    const BoxCase &c = GetParam();
    auto same = [](ptc_damage got, ptc_damage want) {
        return got.x0 == want.x0 && got.y0 == want.y0 && got.x1 == want.x1 && got.y1 == want.y1;
    };
    EXPECT_TRUE(same(ptc_damage_union(c.a, c.b), c.box_union));
    EXPECT_TRUE(same(ptc_damage_clip(c.a, c.b), c.clip));
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, PtcDesktopDamageBox,
    testing::Values(
        BoxCase{"Overlapping", {0, 0, 10, 10}, {5, 5, 20, 20}, {0, 0, 20, 20}, {5, 5, 10, 10}},
        BoxCase{"Apart", {0, 0, 10, 10}, {20, 20, 30, 30}, {0, 0, 30, 30}, {0, 0, 0, 0}},
        BoxCase{"EmptyFirst", {0, 0, 0, 0}, {5, 5, 20, 20}, {5, 5, 20, 20}, {0, 0, 0, 0}},
        BoxCase{"EmptySecond", {3, 4, 8, 9}, {7, 7, 7, 7}, {3, 4, 8, 9}, {0, 0, 0, 0}},
        BoxCase{"Inside", {2, 2, 4, 4}, {0, 0, 640, 480}, {0, 0, 640, 480}, {2, 2, 4, 4}}),
    test_case_name);

}  // namespace
