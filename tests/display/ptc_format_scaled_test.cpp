// The scaled conversion, checked against an image built here pixel by pixel:
// each source pixel's value written out from the screen's channel masks
// (top bits of each 8-bit channel moved under its mask, the word stored
// little-endian), repeated over its k x k block. Every case runs at every
// instruction-set level this processor runs, and every byte of the
// destination buffer outside the scaled block must keep its fill.

#include "ptc_format.h"

#include "ptc_format_level.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>
#include "test_case.h"

namespace {

struct scaled_format_row {
    const char *name;
    ptc_format format;
    int bytes;
    uint32_t red, green, blue;
    uint32_t padding;  // the bits set whatever the pixel
};

const scaled_format_row scaled_formats[] = {
    {"xrgb8888", ptc_format_xrgb8888, 4, 0xff0000, 0xff00, 0xff, 0},
    {"xrgb8888_opaque", ptc_format_xrgb8888_opaque, 4, 0xff0000, 0xff00, 0xff, 0xff000000},
    {"xbgr8888", ptc_format_xbgr8888, 4, 0xff, 0xff00, 0xff0000, 0},
    {"rgb888", ptc_format_rgb888, 3, 0xff0000, 0xff00, 0xff, 0},
    {"bgr888", ptc_format_bgr888, 3, 0xff, 0xff00, 0xff0000, 0},
    {"rgb565", ptc_format_rgb565, 2, 0xf800, 0x7e0, 0x1f, 0},
    {"bgr565", ptc_format_bgr565, 2, 0x1f, 0x7e0, 0xf800, 0},
    {"rgb555", ptc_format_rgb555, 2, 0x7c00, 0x3e0, 0x1f, 0},
    {"bgr555", ptc_format_bgr555, 2, 0x1f, 0x3e0, 0x7c00, 0},
};

struct scaled_level_row {
    const char *name;
    ptc_format_level level;
};

const scaled_level_row scaled_levels[] = {
    {"plain", ptc_format_level_plain},
    {"sse2", ptc_format_level_sse2},
    {"avx2", ptc_format_level_avx2},
};

// The screen's bytes of one 0x00RRGGBB pixel.
void oracle_pixel(const scaled_format_row &f, uint32_t pixel, unsigned char *out) {
    auto place = [](uint32_t channel8, uint32_t mask) {
        return (channel8 >> (8 - std::popcount(mask))) << std::countr_zero(mask);
    };
    uint32_t v = place((pixel >> 16) & 0xff, f.red) | place((pixel >> 8) & 0xff, f.green) |
                 place(pixel & 0xff, f.blue) | f.padding;
    for (int i = 0; i < f.bytes; i++)
        out[i] = static_cast<unsigned char>(v >> (8 * i));
}

const unsigned char fill = 0xa7;  // every destination byte before the conversion

// One conversion: a width x height block at (src_x, src_y) of a source
// whose rows are src_pitch pixels apart, scaled k times into rows
// extra_pitch bytes wider than the scaled row, starting offset bytes past
// a 64-byte boundary.
struct scaled_case {
    int width, height, k;
    size_t extra_pitch = 0, offset = 0;
    int src_x = 0, src_y = 0;
    size_t src_pitch = 0;  // 0: width + src_x, the block's rows packed
};

std::string describe(const scaled_case &c) {
    return std::to_string(c.width) + "x" + std::to_string(c.height) + " k=" + std::to_string(c.k) +
           " extra pitch " + std::to_string(c.extra_pitch) + " offset " + std::to_string(c.offset) +
           " source at (" + std::to_string(c.src_x) + "," + std::to_string(c.src_y) + ")";
}

// A value for every source pixel, each channel's high and low bits varied,
// neighbours different.
uint32_t source_value(size_t i) {
    return static_cast<uint32_t>((i + 1) * 2654435761u >> 5) & 0xffffff;
}

void check_scaled(const scaled_format_row &f, const scaled_case &c) {
    SCOPED_TRACE(std::string(f.name) + " " + describe(c));
    const size_t src_pitch = c.src_pitch ? c.src_pitch : static_cast<size_t>(c.width + c.src_x);
    // Exactly as large as the block needs: a read past its last pixel is
    // outside the allocation (and caught by the address sanitizer).
    std::vector<uint32_t> source(src_pitch * (c.src_y + c.height - 1) + c.src_x + c.width);
    for (size_t i = 0; i < source.size(); i++)
        source[i] = source_value(i);
    const uint32_t *src = source.data() + src_pitch * c.src_y + c.src_x;

    const size_t row_bytes = static_cast<size_t>(c.k) * c.width * f.bytes;
    const size_t pitch = row_bytes + c.extra_pitch;
    const size_t rows = static_cast<size_t>(c.k) * c.height;
    const size_t guard = 64;
    std::vector<unsigned char> buffer(guard + 64 + c.offset + pitch * rows + guard, fill);
    unsigned char *dst = buffer.data() + guard;
    dst += (64 - reinterpret_cast<uintptr_t>(dst) % 64) % 64 + c.offset;

    std::vector<unsigned char> want(buffer.size(), fill);
    unsigned char *want_dst = want.data() + (dst - buffer.data());
    for (size_t y = 0; y < rows; y++)
        for (size_t x = 0; x < static_cast<size_t>(c.k) * c.width; x++)
            oracle_pixel(f, src[y / c.k * src_pitch + x / c.k], want_dst + y * pitch + x * f.bytes);

    ptc_format_convert_scaled(f.format, src, src_pitch, c.width, c.height, c.k, dst, pitch);

    for (size_t i = 0; i < buffer.size(); i++) {
        if (buffer[i] == want[i]) continue;
        const ptrdiff_t at = static_cast<ptrdiff_t>(i) - (dst - buffer.data());
        if (at < 0 || static_cast<size_t>(at) >= pitch * rows)
            FAIL() << "byte " << at << " from the block's start written, outside it";
        const size_t y = static_cast<size_t>(at) / pitch, b = static_cast<size_t>(at) % pitch;
        if (b >= row_bytes) FAIL() << "byte " << b - row_bytes << " past row " << y << " written";
        const size_t x = b / f.bytes;
        FAIL() << "pixel (" << x << "," << y << ") byte " << b % f.bytes << ": got 0x" << std::hex
               << int{buffer[i]} << ", want 0x" << int{want[i]} << " (source pixel 0x"
               << src[y / c.k * src_pitch + x / c.k] << ")";
    }
}

class PtcFormatScaled
    : public testing::TestWithParam<std::tuple<scaled_level_row, scaled_format_row>> {
protected:
    void SetUp() override {
        const scaled_level_row &l = std::get<0>(GetParam());
        if (!ptc_format_level_force(l.level))
            GTEST_SKIP() << "this processor does not run the " << l.name << " conversions";
    }
    void TearDown() override {
        ptc_format_level_force(ptc_format_level_best());
    }
    const scaled_format_row &format() const {
        return std::get<1>(GetParam());
    }
};

// Widths that are no multiple of a vector leave tails after the widening
// and the conversion; 1 is all tail.
TEST_P(PtcFormatScaled, OddWidthsAtFactorsOneToFour) {
    for (int k = 1; k <= 4; k++)
        for (int width : {1, 2, 3, 5, 7, 8, 15, 16, 17, 31, 33, 47, 65})
            check_scaled(format(), {.width = width, .height = 3, .k = k});
}

// The frame's own width: at k = 4 a scaled row is longer than the pieces
// the conversion works in, at k = 3 the pieces end on whole source pixels
// that are no power of two; 1500 at k = 2 takes two pieces and a tail.
TEST_P(PtcFormatScaled, FrameWideRows) {
    for (int k = 1; k <= 4; k++)
        check_scaled(format(), {.width = 640, .height = 4, .k = k});
    check_scaled(format(), {.width = 700, .height = 2, .k = 3});
    check_scaled(format(), {.width = 1500, .height = 2, .k = 2});
}

// Every start within 32 bytes, and rows apart by more than they hold, odd
// amounts included: no row is aligned, and the bytes between rows stay.
TEST_P(PtcFormatScaled, UnalignedStartsAndWiderPitches) {
    for (int k = 1; k <= 4; k++)
        for (size_t offset = 0; offset <= 33; offset++)
            for (size_t extra : {0, 1, 2, 3, 36})
                for (int width : {7, 50})
                    check_scaled(format(), {.width = width,
                                            .height = 2,
                                            .k = k,
                                            .extra_pitch = extra,
                                            .offset = offset});
}

// A block inside a larger source: only its own pixels are read into the
// picture, its rows src_pitch pixels apart.
TEST_P(PtcFormatScaled, BlockOfALargerSource) {
    for (int k = 1; k <= 4; k++) {
        check_scaled(format(),
                     {.width = 33, .height = 5, .k = k, .src_x = 7, .src_y = 3, .src_pitch = 61});
        check_scaled(format(), {.width = 640,
                                .height = 2,
                                .k = k,
                                .extra_pitch = 5,
                                .offset = 3,
                                .src_x = 100,
                                .src_y = 1,
                                .src_pitch = 1024});
    }
}

// Factors past the usual ones: up to 8 each run of eight source pixels
// makes k vectors, past 8 each pixel fills whole vectors, and a factor
// larger than a piece splits one pixel's run between two pieces.
TEST_P(PtcFormatScaled, LargerFactors) {
    for (int k : {5, 6, 7, 8, 9, 16, 17})
        for (int width : {1, 9, 33})
            check_scaled(format(), {.width = width, .height = 2, .k = k, .offset = 1});
    check_scaled(format(), {.width = 3, .height = 1, .k = 1500, .extra_pitch = 3});
}

TEST_P(PtcFormatScaled, EmptyBlocksAndFactorsWriteNothing) {
    const uint32_t src[4] = {0xffffff, 0x123456, 0xffffff, 0x654321};
    for (scaled_case c :
         {scaled_case{0, 2, 2}, scaled_case{-1, 2, 2}, scaled_case{2, 0, 2}, scaled_case{2, -3, 2},
          scaled_case{2, 2, 0}, scaled_case{2, 2, -1}, scaled_case{0, 0, 0}}) {
        SCOPED_TRACE(describe(c));
        std::vector<unsigned char> dst(256, fill);
        ptc_format_convert_scaled(format().format, src, 2, c.width, c.height, c.k, dst.data(), 32);
        for (unsigned char b : dst)
            ASSERT_EQ(fill, b);
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, PtcFormatScaled,
                         testing::Combine(testing::ValuesIn(scaled_levels),
                                          testing::ValuesIn(scaled_formats)),
                         test_case_name);

TEST(PtcFormatScaledNone, WritesNothing) {
    const uint32_t src[2] = {0xffffff, 0x123456};
    std::vector<unsigned char> dst(64, fill);
    ptc_format_convert_scaled(ptc_format_none, src, 2, 2, 1, 2, dst.data(), 16);
    for (unsigned char b : dst)
        ASSERT_EQ(fill, b);
}

}  // namespace
