#include "ppm.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string file_bytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Rows from the top, channels in R, G, B order, the top byte dropped and the
// pixels past the width of each row left out.
TEST(PpmWrite, WritesTheRowsOfAPitchedBlock) {
    const uint32_t pixels[] = {
        0x00112233, 0xFF445566, 0x00778899, 0xDEADBEEF,  // last: past the width
        0x80AABBCC, 0x00DDEEFF, 0x00000102, 0xDEADBEEF,
    };
    std::string path = testing::TempDir() + "ppm_write_pitched.ppm";
    ASSERT_EQ(ppm_write(pixels, 3, 2, 4, path.c_str()), 1);
    EXPECT_EQ(file_bytes(path), std::string("P6\n3 2\n255\n"
                                            "\x11\x22\x33\x44\x55\x66\x77\x88\x99"
                                            "\xAA\xBB\xCC\xDD\xEE\xFF\x00\x01\x02",
                                            11 + 18));
    remove(path.c_str());
}

TEST(PpmWrite, SaysWhenTheFileWasNotWritten) {
    const uint32_t pixel = 0xFFFFFF;
    EXPECT_EQ(ppm_write(&pixel, 1, 1, 1, "/nonexistent-dir/out.ppm"), 0) << "not opened";
    // Opens, but every write fails: the error shows only when the data goes out.
    EXPECT_EQ(ppm_write(&pixel, 1, 1, 1, "/dev/full"), 0) << "not written";
}

}  // namespace
