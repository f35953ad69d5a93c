// Drawing into screen memory whose pitch is not the picture's width, at the
// place a centring plan gives: each pixel lands where it belongs, converted
// as ptc_format_convert converts it, and no other byte changes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ptc_fullscreen_logic.h"
#include "test_case.h"

namespace {

constexpr unsigned char guard = 0xA5;

struct screen_case {
    const char *name;
    ptc_format format;
    int bytes;
};

const screen_case formats[] = {
    {"xrgb8888", ptc_format_xrgb8888, 4}, {"xbgr8888", ptc_format_xbgr8888, 4},
    {"rgb888", ptc_format_rgb888, 3},     {"bgr888", ptc_format_bgr888, 3},
    {"rgb565", ptc_format_rgb565, 2},     {"bgr565", ptc_format_bgr565, 2},
    {"rgb555", ptc_format_rgb555, 2},     {"bgr555", ptc_format_bgr555, 2},
};

// A picture with a different value in every pixel and every channel.
std::vector<uint32_t> picture(int width, int height) {
    std::vector<uint32_t> p(static_cast<size_t>(width * height));
    for (size_t i = 0; i < p.size(); i++)
        p[i] = static_cast<uint32_t>((i * 0x3B1F7u + 0x1234u) & 0xFFFFFFu);
    return p;
}

class FullscreenDraw : public testing::TestWithParam<screen_case> {};

TEST_P(FullscreenDraw, ThroughThePitchAtThePlansPlace) {
    const screen_case &f = GetParam();
    const int width = 13, height = 7;
    const std::vector<uint32_t> pixels = picture(width, height);
    ASSERT_EQ(ptc_format_bytes(f.format), f.bytes);
    // Visible screen 31x12, centred picture at (9, 2); rows 5 bytes
    // longer than the visible width (an odd pitch).
    const ptc_fullscreen_plan plan{0, 9, 2, 31, 12};
    const size_t pitch = 31 * static_cast<size_t>(f.bytes) + 5;
    std::vector<unsigned char> memory(pitch * 12, guard);
    const ptc_fullscreen_screen screen{memory.data(), pitch, memory.size(), f.format};
    ASSERT_EQ(ptc_fullscreen_fits(&screen, &plan), 1);

    ptc_fullscreen_draw(&screen, &plan, pixels.data(), width, height);

    // Each pixel as the conversion alone writes it, rows packed.
    const size_t row = static_cast<size_t>(width * f.bytes);
    std::vector<unsigned char> packed(row * height);
    ptc_format_convert(f.format, pixels.data(), width, height, packed.data(), row);
    for (int y = 0; y < 12; y++) {
        for (size_t b = 0; b < pitch; b++) {
            const unsigned char got = memory[y * pitch + b];
            const size_t first = 9 * static_cast<size_t>(f.bytes);
            const bool inside = y >= 2 && y < 2 + height && b >= first && b < first + row;
            const unsigned char want = inside ? packed[(y - 2) * row + (b - first)] : guard;
            ASSERT_EQ(got, want) << "row " << y << ", byte " << b;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, FullscreenDraw, testing::ValuesIn(formats), test_case_name);

class FullscreenClear : public testing::TestWithParam<screen_case> {};

TEST_P(FullscreenClear, BlackensTheVisibleScreenOnly) {
    const screen_case &f = GetParam();
    const ptc_fullscreen_plan plan{0, 3, 1, 10, 4};
    const size_t pitch = 10 * static_cast<size_t>(f.bytes) + 6;
    // One row more than the screen has: it must stay as it was.
    std::vector<unsigned char> memory(pitch * 5, guard);
    const ptc_fullscreen_screen screen{memory.data(), pitch, memory.size(), f.format};
    ptc_fullscreen_clear(&screen, &plan);
    for (int y = 0; y < 5; y++) {
        for (size_t b = 0; b < pitch; b++) {
            const bool visible = y < 4 && b < 10 * static_cast<size_t>(f.bytes);
            ASSERT_EQ(memory[y * pitch + b], visible ? 0 : guard) << "row " << y << ", byte " << b;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, FullscreenClear, testing::ValuesIn(formats), test_case_name);

}  // namespace
