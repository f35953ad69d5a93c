// Where a failed image comparison of a unit test leaves its evidence: the
// one folder per ctest entry that the end-to-end scripts use too
// (e2e_compare in tests/e2e/lib.sh), TEST_ARTIFACTS_DIR/ENTRY/, ENTRY the
// entry's name (TEST_CASE_PREFIX, then GoogleTest's SUITE.TEST, whose "/"
// make subfolders). Both are defined by unit_tests() in tests/CMakeLists.txt.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The running test's folder, made on first use; empty when it cannot be.
std::string test_artifacts_dir();

// The count of pixels that differ between two packed width x height images
// of 0x00RRGGBB (a missing expected pixel differs). On a mismatch writes
// LABEL-expected.ppm, LABEL-actual.ppm and LABEL-diff.ppm (white where they
// differ, the expected image dimmed elsewhere) into test_artifacts_dir()
// and prints the count and where they are.
int64_t test_artifacts_compare(const std::vector<uint32_t> &expected,
                               const std::vector<uint32_t> &actual, int32_t width, int32_t height,
                               const std::string &label);
