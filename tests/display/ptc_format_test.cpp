// The screen formats and their conversions, checked against the formula
// written out here from the channel masks (top bits of each 8-bit channel
// moved under its mask, then the pixel word stored little-endian), not
// against the conversion code itself. Every conversion is checked at every
// instruction-set level this processor runs.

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

struct format_row {
    const char *name;
    ptc_format format;
    int bpp;  // bits per pixel the screen reports
    int bytes;
    uint32_t red, green, blue;
};

// Every screen format the kits accept, with its masks as the screen reports them.
const format_row formats[] = {
    {"xrgb8888", ptc_format_xrgb8888, 32, 4, 0xff0000, 0xff00, 0xff},
    {"xbgr8888", ptc_format_xbgr8888, 32, 4, 0xff, 0xff00, 0xff0000},
    {"rgb888", ptc_format_rgb888, 24, 3, 0xff0000, 0xff00, 0xff},
    {"bgr888", ptc_format_bgr888, 24, 3, 0xff, 0xff00, 0xff0000},
    {"rgb565", ptc_format_rgb565, 16, 2, 0xf800, 0x7e0, 0x1f},
    {"bgr565", ptc_format_bgr565, 16, 2, 0x1f, 0x7e0, 0xf800},
    {"rgb555", ptc_format_rgb555, 16, 2, 0x7c00, 0x3e0, 0x1f},
    {"bgr555", ptc_format_bgr555, 16, 2, 0x1f, 0x3e0, 0x7c00},
};

struct sample_row {
    const char *name;
    uint32_t pixel;
};

const sample_row samples[] = {
    {"black", 0x000000},      {"white", 0xffffff},      {"red", 0xff0000},
    {"green", 0x00ff00},      {"blue", 0x0000ff},       {"distinct", 0x123456},
    {"reversed", 0x654321},   {"half_steps", 0x807f01}, {"low_bits", 0x070307},
    {"just_above", 0x080408}, {"high", 0xfedcba},       {"alternate", 0xa5c3e1},
};

// A channel's top bits placed under its mask.
uint32_t place(uint32_t channel8, uint32_t mask) {
    int bits = std::popcount(mask);
    int shift = std::countr_zero(mask);
    return (channel8 >> (8 - bits)) << shift;
}

uint32_t expected_value(const format_row &f, uint32_t pixel) {
    return place((pixel >> 16) & 0xff, f.red) | place((pixel >> 8) & 0xff, f.green) |
           place(pixel & 0xff, f.blue);
}

std::vector<unsigned char> expected_bytes(const format_row &f, uint32_t pixel) {
    uint32_t v = expected_value(f, pixel);
    std::vector<unsigned char> out;
    for (int i = 0; i < f.bytes; i++)
        out.push_back(static_cast<unsigned char>(v >> (8 * i)));
    return out;
}

std::string hex(const unsigned char *p, int n) {
    std::string s;
    char buf[4];
    for (int i = 0; i < n; i++) {
        snprintf(buf, sizeof buf, "%02x ", p[i]);
        s += buf;
    }
    return s;
}

const unsigned char fill = 0xa7;  // what the padding holds before and after

// Converts width x height pixels taken from the sample table in turn into a
// buffer of the given pitch that starts offset bytes past a 64-byte
// boundary, and checks every pixel and every byte around them.
void check_block(const format_row &f, int width, int height, size_t pitch, size_t offset = 0) {
    SCOPED_TRACE(std::string(f.name) + " " + std::to_string(width) + "x" + std::to_string(height) +
                 " pitch " + std::to_string(pitch) + " offset " + std::to_string(offset));
    const size_t n_samples = std::size(samples);
    std::vector<uint32_t> src(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < src.size(); i++)
        src[i] = samples[(i * 5) % n_samples].pixel;  // neighbours differ
    std::vector<unsigned char> buffer(pitch * height + offset + 128, fill);
    unsigned char *base = buffer.data() + (64 - reinterpret_cast<uintptr_t>(buffer.data()) % 64);
    const size_t end = pitch * height + 16;
    unsigned char *dst = base + offset;
    ptc_format_convert(f.format, src.data(), width, height, dst, pitch);
    for (const unsigned char *b = buffer.data(); b < dst; b++)
        ASSERT_EQ(fill, *b) << "byte " << dst - b << " before the block";
    for (int y = 0; y < height; y++) {
        const unsigned char *row = dst + pitch * y;
        for (int x = 0; x < width; x++) {
            uint32_t pixel = src[static_cast<size_t>(y) * width + x];
            std::vector<unsigned char> want = expected_bytes(f, pixel);
            const unsigned char *got = row + static_cast<size_t>(x) * f.bytes;
            ASSERT_EQ(0, memcmp(want.data(), got, f.bytes))
                << "pixel (" << x << "," << y << ") 0x" << std::hex << pixel << ": got "
                << hex(got, f.bytes) << "want " << hex(want.data(), f.bytes);
        }
        for (size_t b = static_cast<size_t>(width) * f.bytes; b < pitch; b++)
            ASSERT_EQ(fill, row[b]) << "padding byte " << b << " of row " << y;
    }
    for (size_t b = pitch * height; b < end; b++)
        ASSERT_EQ(fill, dst[b]) << "byte " << b << " past the block";
}

class PtcFormatEach : public testing::TestWithParam<format_row> {};

TEST_P(PtcFormatEach, IsFoundByItsBitsAndMasks) {
    const format_row &f = GetParam();
    EXPECT_EQ(f.format, ptc_format_find(f.bpp, f.red, f.green, f.blue));
}

TEST_P(PtcFormatEach, BytesPerPixel) {
    const format_row &f = GetParam();
    EXPECT_EQ(f.bytes, ptc_format_bytes(f.format));
}

INSTANTIATE_TEST_SUITE_P(Formats, PtcFormatEach, testing::ValuesIn(formats), test_case_name);

struct level_row {
    const char *name;
    ptc_format_level level;
};

const level_row levels[] = {
    {"plain", ptc_format_level_plain},
    {"sse2", ptc_format_level_sse2},
    {"avx2", ptc_format_level_avx2},
};

// The conversion tests, once for each level and format.
class PtcFormatAtLevel : public testing::TestWithParam<std::tuple<level_row, format_row>> {
protected:
    void SetUp() override {
        const level_row &l = std::get<0>(GetParam());
        if (!ptc_format_level_force(l.level))
            GTEST_SKIP() << "this processor does not run the " << l.name << " conversions";
    }
    void TearDown() override {
        ptc_format_level_force(ptc_format_level_best());
    }
    const format_row &format() const {
        return std::get<1>(GetParam());
    }
};

TEST_P(PtcFormatAtLevel, EverySamplePixelByTheFormula) {
    const format_row &f = format();
    for (const sample_row &s : samples) {
        SCOPED_TRACE(s.name);
        std::vector<unsigned char> dst(8, fill);
        ptc_format_convert(f.format, &s.pixel, 1, 1, dst.data(), static_cast<size_t>(f.bytes));
        std::vector<unsigned char> want = expected_bytes(f, s.pixel);
        EXPECT_EQ(0, memcmp(want.data(), dst.data(), f.bytes))
            << "got " << hex(dst.data(), f.bytes) << "want " << hex(want.data(), f.bytes);
        for (size_t b = f.bytes; b < dst.size(); b++)
            EXPECT_EQ(fill, dst[b]) << "byte " << b << " written";
    }
}

TEST_P(PtcFormatAtLevel, PackedRows) {
    const format_row &f = format();
    check_block(f, 640, 3, static_cast<size_t>(640) * f.bytes);
}

// Widths that are no multiple of 4, 8 or 16 leave tails after any unrolled
// or vectorised part; packed odd widths also leave rows unaligned.
TEST_P(PtcFormatAtLevel, OddWidthsPacked) {
    const format_row &f = format();
    for (int width : {1, 2, 3, 5, 7, 9, 13, 15, 16, 17, 31, 33, 47, 49})
        check_block(f, width, 4, static_cast<size_t>(width) * f.bytes);
}

// Every start within 32 bytes: aligned stores need a head of single pixels
// first (none from an odd address for 16-bit pixels), and a short row may
// end inside that head.
TEST_P(PtcFormatAtLevel, EveryStartAddress) {
    const format_row &f = format();
    for (size_t offset = 0; offset <= 33; offset++)
        for (int width : {5, 50})
            check_block(f, width, 2, static_cast<size_t>(width) * f.bytes + 2, offset);
}

// The DGA line is wider than the picture: rows lie pitch bytes apart and
// the bytes between them stay as they were. An odd pitch leaves rows
// unaligned.
TEST_P(PtcFormatAtLevel, PitchWiderThanTheRow) {
    const format_row &f = format();
    check_block(f, 640, 3, static_cast<size_t>(1024) * f.bytes);
    check_block(f, 13, 5, static_cast<size_t>(13) * f.bytes + 3);
    check_block(f, 8, 4, static_cast<size_t>(8) * f.bytes + 1);
}

TEST_P(PtcFormatAtLevel, EmptyBlocksWriteNothing) {
    const format_row &f = format();
    uint32_t src[4] = {0xffffff, 0xffffff, 0xffffff, 0xffffff};
    std::vector<unsigned char> dst(64, fill);
    ptc_format_convert(f.format, src, 0, 4, dst.data(), 16);
    ptc_format_convert(f.format, src, 4, 0, dst.data(), 16);
    ptc_format_convert(f.format, src, -1, 4, dst.data(), 16);
    ptc_format_convert(f.format, src, 4, -1, dst.data(), 16);
    for (unsigned char b : dst)
        ASSERT_EQ(fill, b);
}

INSTANTIATE_TEST_SUITE_P(Levels, PtcFormatAtLevel,
                         testing::Combine(testing::ValuesIn(levels), testing::ValuesIn(formats)),
                         test_case_name);

// The programs convert at the best level the processor runs, chosen by
// themselves; a level above it is refused.
TEST(PtcFormatLevel, TheProcessorsBestIsUsed) {
#if defined(__x86_64__) || defined(__i386__)
    ptc_format_level want = ptc_format_level_sse2;
    if (__builtin_cpu_supports("avx2")) want = ptc_format_level_avx2;
#else
    ptc_format_level want = ptc_format_level_plain;
#endif
    EXPECT_EQ(want, ptc_format_level_best());
    EXPECT_EQ(want, ptc_format_level_current());
    if (want != ptc_format_level_avx2) {
        EXPECT_FALSE(ptc_format_level_force(ptc_format_level_avx2));
        EXPECT_EQ(want, ptc_format_level_current());
    }
}

struct unlisted_row {
    const char *name;
    int bpp;
    unsigned long red, green, blue;
};

// Screens the kit must refuse.
const unlisted_row unlisted[] = {
    {"depth8_pseudocolor", 8, 0, 0, 0},
    {"depth30", 32, 0x3ff00000, 0xffc00, 0x3ff},
    {"bpp32_with_565_masks", 32, 0xf800, 0x7e0, 0x1f},
    {"bpp16_with_888_masks", 16, 0xff0000, 0xff00, 0xff},
    {"bpp24_with_555_masks", 24, 0x7c00, 0x3e0, 0x1f},
    {"gbr_order", 32, 0xff00, 0xff, 0xff0000},
    {"bpp15", 15, 0x7c00, 0x3e0, 0x1f},
    {"bpp8_332", 8, 0xe0, 0x1c, 0x3},
    {"bpp64", 64, 0xff0000, 0xff00, 0xff},
};

class PtcFormatUnlisted : public testing::TestWithParam<unlisted_row> {};

TEST_P(PtcFormatUnlisted, IsNotFound) {
    const unlisted_row &u = GetParam();
    EXPECT_EQ(ptc_format_none, ptc_format_find(u.bpp, u.red, u.green, u.blue));
}

INSTANTIATE_TEST_SUITE_P(Screens, PtcFormatUnlisted, testing::ValuesIn(unlisted), test_case_name);

TEST(PtcFormat, NoneHasNoBytesAndConvertsNothing) {
    EXPECT_EQ(0, ptc_format_bytes(ptc_format_none));
    uint32_t src[2] = {0xffffff, 0x123456};
    unsigned char dst[16];
    memset(dst, fill, sizeof dst);
    ptc_format_convert(ptc_format_none, src, 2, 1, dst, 8);
    for (unsigned char b : dst)
        EXPECT_EQ(fill, b);
}

// The frame buffer's own format is the bytes of the pixel words unchanged.
TEST(PtcFormat, Xrgb8888IsAStraightCopy) {
    std::vector<uint32_t> src(640 * 2);
    for (size_t i = 0; i < src.size(); i++)
        src[i] = static_cast<uint32_t>(i * 2654435761u) & 0xffffff;
    std::vector<uint32_t> dst(src.size());
    ptc_format_convert(ptc_format_xrgb8888, src.data(), 640, 2, dst.data(), 640 * 4);
    EXPECT_EQ(0, memcmp(src.data(), dst.data(), src.size() * 4));
}

}  // namespace
