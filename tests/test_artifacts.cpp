/*
 * Compares two images pixel by pixel and, on a mismatch, keeps pictures of it in a folder named
 * after the running test. The difference image is built while counting, so matching images never
 * touch the file system. The count is returned even when no folder can be made.
 */
#include "test_artifacts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "ppm.h"

std::string test_artifacts_dir() {
    // Null when no test is running; the entry then ends in "none".
    const testing::TestInfo *test = testing::UnitTest::GetInstance()->current_test_info();
    std::string entry = std::string(TEST_CASE_PREFIX) +
                        (test ? std::string(test->test_suite_name()) + "." + test->name() : "none");
    std::filesystem::path dir = std::filesystem::path(TEST_ARTIFACTS_DIR) / entry;
    std::error_code error;
    // A folder that already exists is no error, so several comparisons in one test share it.
    std::filesystem::create_directories(dir, error);
    return error ? std::string() : dir.string();
}

int64_t test_artifacts_compare(const std::vector<uint32_t> &expected,
                               const std::vector<uint32_t> &actual, int32_t width, int32_t height,
                               const std::string &label) {
    std::vector<uint32_t> diff(actual.size());
    int64_t differing = 0;
    for (size_t i = 0; i < actual.size(); i++) {
        // The size check comes first so that a short expected image is not read past its end, here
        // or in the dimming below.
        bool differs = i >= expected.size() || actual[i] != expected[i];
        differing += differs;
        // The shift quarters each channel and the mask drops bits that slid in from the channel
        // above: 0xFF8040 becomes 0x3FE010, then 0x3F2010.
        diff[i] = differs ? 0xFFFFFFu : (expected[i] >> 2) & 0x3F3F3Fu;
    }
    if (differing == 0) return 0;
    std::string dir = test_artifacts_dir();
    if (dir.empty()) {
        printf("%s: %lld pixels differ; no folder for the images under %s\n", label.c_str(),
               static_cast<long long>(differing), TEST_ARTIFACTS_DIR);
        return differing;
    }
    std::string base = dir + "/" + label;
    // An expected image of another size is not a picture of this one.
    if (expected.size() == actual.size())
        ppm_write(expected.data(), width, height, width, (base + "-expected.ppm").c_str());
    ppm_write(actual.data(), width, height, width, (base + "-actual.ppm").c_str());
    ppm_write(diff.data(), width, height, width, (base + "-diff.ppm").c_str());
    printf("%s: %lld pixels differ; kept %s-{expected,actual,diff}.ppm\n", label.c_str(),
           static_cast<long long>(differing), base.c_str());
    return differing;
}
