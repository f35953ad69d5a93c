// Mode choice, centring, and the fit of the picture into mapped memory.
#include <gtest/gtest.h>

#include <vector>

#include "ptc_fullscreen_logic.h"
#include "test_case.h"

namespace {

// The picture is 640x480 in every case, set by the test's own call, so a case gives only the
// screen's modes and the answer.
struct choose_case {
    const char *name;
    std::vector<ptc_fullscreen_mode> modes;
    // Index into modes of the mode the screen is in; the last case points one past its only entry
    // and must be refused.
    int current;
    int ok;
    ptc_fullscreen_plan plan;  // expected when ok
};

// Offsets are half the spare room: 1024x768 gives (1024 - 640) / 2 = 192 and (768 - 480) / 2 =
// 144, while 641x483 gives 1 / 2 = 0 and 3 / 2 = 1. Refused cases leave the plan as {}, which is
// not compared.
const choose_case choose_cases[] = {
    {"exact mode listed: switch, picture fills it",
     {{1024, 768}, {800, 600}, {640, 480}},
     0,
     1,
     {2, 0, 0, 640, 480}},
    {"current mode exact: no switch", {{640, 480}, {1024, 768}}, 0, 1, {0, 0, 0, 640, 480}},
    {"exact match wins over a current mode that is larger",
     {{1280, 1024}, {640, 480}, {640, 400}},
     0,
     1,
     {1, 0, 0, 640, 480}},
    {"exact mode listed last", {{800, 600}, {640, 480}}, 0, 1, {1, 0, 0, 640, 480}},
    {"no exact mode: centred in the current one",
     {{1024, 768}, {800, 600}},
     0,
     1,
     {0, 192, 144, 1024, 768}},
    {"centred in the current mode even if another is closer",
     {{800, 600}, {1024, 768}, {720, 576}},
     0,
     1,
     {0, 80, 60, 800, 600}},
    {"centring truncates an odd margin", {{641, 483}}, 0, 1, {0, 0, 1, 641, 483}},
    {"same width, taller", {{640, 482}}, 0, 1, {0, 0, 1, 640, 482}},
    {"current mode smaller: refused although a larger is listed",
     {{320, 200}, {1024, 768}},
     0,
     0,
     {}},
    {"current mode too narrow", {{600, 768}}, 0, 0, {}},
    {"current mode too low", {{1024, 400}}, 0, 0, {}},
    {"width and height swapped is no match", {{480, 640}}, 0, 0, {}},
    {"no modes", {}, 0, 0, {}},
    {"current index out of range", {{640, 480}}, 1, 0, {}},
};

class FullscreenChoose : public testing::TestWithParam<choose_case> {};

TEST_P(FullscreenChoose, ModeAndPlace) {
    const choose_case &c = GetParam();
    // No expected plan holds -7, so a field that an accepted call leaves unwritten fails the
    // comparisons below.
    ptc_fullscreen_plan plan{-7, -7, -7, -7, -7};
    int ok = ptc_fullscreen_choose(c.modes.data(), static_cast<int>(c.modes.size()), c.current, 640,
                                   480, &plan);
    ASSERT_EQ(ok, c.ok);
    if (!ok) return;
    EXPECT_EQ(plan.mode, c.plan.mode);
    EXPECT_EQ(plan.x, c.plan.x);
    EXPECT_EQ(plan.y, c.plan.y);
    EXPECT_EQ(plan.screen_width, c.plan.screen_width);
    EXPECT_EQ(plan.screen_height, c.plan.screen_height);
}

INSTANTIATE_TEST_SUITE_P(Cases, FullscreenChoose, testing::ValuesIn(choose_cases), test_case_name);

// The table's accepted cases all have 0 as the current index; with 1 here, a plan that took the
// first entry would show. 640x400 agrees in width alone and must not count as exact.
TEST(FullscreenChoose, CurrentNotFirst) {
    const ptc_fullscreen_mode modes[] = {{640, 400}, {1024, 768}};
    ptc_fullscreen_plan plan{};
    ASSERT_EQ(ptc_fullscreen_choose(modes, 2, 1, 640, 480, &plan), 1);
    EXPECT_EQ(plan.mode, 1);
    EXPECT_EQ(plan.x, 192);
    EXPECT_EQ(plan.y, 144);
}

// Both pitch and size are in bytes. Cases refused for their pitch or format have a size of 1 <<
// 24, well above 4096 * 480, so a short mapping cannot be the reason.
struct fits_case {
    const char *name;
    ptc_format format;
    size_t pitch;
    size_t size;
    int ok;
};

// On a 640x480 visible screen.
const fits_case fits_cases[] = {
    {"pitch of the VM's vesa mode", ptc_format_xrgb8888, 4096, 4096 * 480, 1},
    {"packed rows, exactly the size", ptc_format_xrgb8888, 2560, 2560 * 480, 1},
    {"last row needs only its own width", ptc_format_xrgb8888, 4096, 4096 * 479 + 2560, 1},
    {"one byte short", ptc_format_xrgb8888, 4096, 4096 * 479 + 2559, 0},
    {"pitch below a row", ptc_format_xrgb8888, 2556, 1 << 24, 0},
    {"16-bit rows", ptc_format_rgb565, 1280, 1280 * 480, 1},
    {"24-bit rows", ptc_format_rgb888, 1920, 1920 * 480, 1},
    {"24-bit pitch below a row", ptc_format_bgr888, 1919, 1 << 24, 0},
    {"no format", ptc_format_none, 4096, 1 << 24, 0},
};

class FullscreenFits : public testing::TestWithParam<fits_case> {};

TEST_P(FullscreenFits, PictureInTheMappedMemory) {
    const fits_case &c = GetParam();
    // Only this byte's address is passed on, while size claims up to 1 << 24 bytes: the check must
    // work from the numbers, as reading pixels would run past it.
    unsigned char byte = 0;
    const ptc_fullscreen_plan plan{0, 0, 0, 640, 480};
    const ptc_fullscreen_screen screen{&byte, c.pitch, c.size, c.format};
    EXPECT_EQ(ptc_fullscreen_fits(&screen, &plan), c.ok);
}

INSTANTIATE_TEST_SUITE_P(Cases, FullscreenFits, testing::ValuesIn(fits_cases), test_case_name);

}  // namespace
