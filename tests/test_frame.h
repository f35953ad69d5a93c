// A frame buffer of the tests' and benchmarks' own: width x height pixels
// inside a larger canvas whose guard zones show any write outside the frame
// buffer. Setting one up points the screen globals at it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "demo_types.h"
#include "test_artifacts.h"

enum : uint32_t { test_frame_canary = 0xA5C3E1F7u };  // no 0x00RRGGBB colour

struct test_frame {
    int32_t width, height;
    int32_t guard_rows, guard_columns;
    int32_t stride;                // canvas row length
    std::vector<uint32_t> canvas;  // guards hold test_frame_canary
    std::vector<uint32_t *> rows;  // what screen_rows points at
};

// guard_columns 0 keeps the rows packed, as screen_clear needs them.
void test_frame_init(test_frame *f, int32_t width, int32_t height, int32_t guard_rows,
                     int32_t guard_columns);
void test_frame_fill(test_frame *f, uint32_t value);           // the frame buffer only
std::vector<uint32_t> test_frame_pixels(const test_frame *f);  // rows packed
int64_t test_frame_guard_damage(const test_frame *f);          // guard pixels changed

// Golden comparison: the count of pixels that differ from expected (rows
// packed). On a mismatch the expected, actual and difference images go to
// the test's artifacts folder as NAME-*.ppm (test_artifacts_compare).
inline int64_t test_frame_compare(const test_frame *f, const std::vector<uint32_t> &expected,
                                  const std::string &name) {
    return test_artifacts_compare(expected, test_frame_pixels(f), f->width, f->height, name);
}
