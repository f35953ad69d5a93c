#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "raster.h"
#include "reference.h"
#include "test_case.h"
#include "test_frame.h"

namespace {

enum : uint32_t { ink = 0x00ABCDEF };

struct span {
    int32_t y, x0, x1;
};

// An image of width x height, zero but for the given spans of ink.
std::vector<uint32_t> spans_image(int32_t width, int32_t height, std::vector<span> spans) {
    std::vector<uint32_t> image(static_cast<size_t>(width) * height, 0);
    for (const span &s : spans)
        for (int32_t x = s.x0; x <= s.x1; x++)
            image[s.y * width + x] = ink;
    return image;
}

struct RasterTest : testing::Test {
    test_frame frame;
    void SetUp() override {
        test_frame_init(&frame, 16, 12, 4, 4);
    }
    void expect_frame(const std::vector<uint32_t> &expected, const std::string &name) {
        EXPECT_EQ(test_frame_compare(&frame, expected, name), 0) << name;
        EXPECT_EQ(test_frame_guard_damage(&frame), 0) << name;
    }
};

struct TriangleCase {
    const char *name;
    screen_point corners[3];
    std::vector<span> spans;
};

class RasterTriangle : public RasterTest, public testing::WithParamInterface<TriangleCase> {};

// Every one of the six corner orders draws the same pixels.
TEST_P(RasterTriangle, DrawsTheSpansInEveryCornerOrder) {
    const TriangleCase &c = GetParam();
    std::vector<uint32_t> expected = spans_image(frame.width, frame.height, c.spans);
    int order[3] = {0, 1, 2};
    do {
        test_frame_fill(&frame, 0);
        triangle t = {{c.corners[order[0]], c.corners[order[1]], c.corners[order[2]]}, ink};
        const triangle before = t;
        fill_triangle(&t);
        std::string name = std::string("raster_") + c.name + "_" + std::to_string(order[0]) +
                           std::to_string(order[1]) + std::to_string(order[2]);
        expect_frame(expected, name);
        EXPECT_EQ(memcmp(&t, &before, sizeof t), 0) << "the triangle itself was changed";
    } while (std::next_permutation(order, order + 3));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RasterTriangle,
    testing::Values(
        TriangleCase{"flat_top", {{0, 0}, {4, 0}, {2, 2}}, {{0, 1, 3}, {1, 2, 2}}},
        TriangleCase{"flat_bottom", {{2, 0}, {0, 2}, {4, 2}}, {{0, 1, 3}, {1, 0, 4}}},
        TriangleCase{"general",
                     {{0, 0}, {6, 3}, {2, 6}},
                     {{0, 0, 2}, {1, 1, 4}, {2, 1, 6}, {3, 1, 5}, {4, 2, 3}, {5, 2, 2}}},
        TriangleCase{"one_row", {{0, 5}, {9, 5}, {3, 5}}, {}},
        TriangleCase{"one_point", {{3, 3}, {3, 3}, {3, 3}}, {}},
        // The bottom row is never drawn: the last row of the frame buffer is
        // reached by a corner one row below it, which is still not drawn.
        TriangleCase{"last_row", {{0, 10}, {15, 12}, {0, 12}}, {{10, 0, 7}, {11, 0, 15}}}),
    test_case_name);

struct LineCase {
    const char *name;
    line_segment line;
    std::vector<span> spans;
};

class RasterLine : public RasterTest, public testing::WithParamInterface<LineCase> {};

TEST_P(RasterLine, DrawsTheStartNotTheEnd) {
    const LineCase &c = GetParam();
    line_segment s = c.line;
    s.color = ink;
    draw_line(&s);
    expect_frame(spans_image(frame.width, frame.height, c.spans), std::string("line_") + c.name);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RasterLine,
    testing::Values(
        LineCase{"shallow", {0, 0, 4, 2, 0}, {{0, 0, 0}, {1, 1, 2}, {2, 3, 3}}},
        LineCase{"backward", {5, 1, 0, 0, 0}, {{1, 3, 5}, {0, 1, 2}}},
        LineCase{"vertical", {0, 0, 0, 3, 0}, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}},
        LineCase{"diagonal", {3, 0, 0, 3, 0}, {{0, 3, 3}, {1, 2, 2}, {2, 1, 1}}},
        LineCase{"span_reversed", {7, 4, 3, 4, 0}, {{4, 3, 7}}},
        LineCase{"span_clipped", {-5, 2, 40, 2, 0}, {{2, 0, 15}}},
        // Starts off the left edge and comes in at the exact positions.
        LineCase{"enters_from_left", {-4, 0, 4, 2, 0}, {{1, 0, 1}, {2, 2, 3}}},
        LineCase{"leaves_at_bottom", {14, 9, 17, 14, 0}, {{9, 14, 14}, {10, 15, 15}, {11, 15, 15}}},
        LineCase{"span_below", {0, 12, 15, 12, 0}, {}}),
    test_case_name);

TEST(TraceEdge, IsTheClosedFormForEverySmallEdge) {
    for (int32_t n = 1; n <= 24; n++)
        for (int32_t xu = -30; xu <= 30; xu++)
            for (int32_t xl = -30; xl <= 30; xl++) {
                std::vector<int32_t> t(n + 2, INT32_MIN);
                trace_edge(t.data() + 1, xu, xl, n);
                ASSERT_EQ(t[0], INT32_MIN);
                ASSERT_EQ(t[n + 1], INT32_MIN);
                for (int32_t k = 0; k < n; k++)
                    ASSERT_EQ(t[k + 1], reference_edge(xu, xl, n, k))
                        << "xu " << xu << " xl " << xl << " n " << n << " k " << k;
                ASSERT_EQ(t[n], xl);
            }
}

TEST(TraceEdge, WritesNothingForNoRowsOrBeyondTheExtent) {
    for (int32_t n : {0, -1, INT32_MIN, raster_max_extent + 1}) {
        int32_t t[4] = {7, 7, 7, 7};
        trace_edge(t, 0, 3, n);
        for (int32_t v : t)
            EXPECT_EQ(v, 7) << n;
    }
    int32_t t[4] = {7, 7, 7, 7};
    trace_edge(t, INT32_MIN, INT32_MAX, 2);
    for (int32_t v : t)
        EXPECT_EQ(v, 7);
}

// Random triangles inside the frame buffer, in random corner order: each row
// takes its span ends from the edge positions of the row below it.
TEST(RasterProperty, SpansAreTheClosedForm) {
    test_frame frame;
    std::mt19937 random(20240601);
    std::uniform_int_distribution<int32_t> column(0, 639), row(0, 480), small(-12, 12);
    for (int i = 0; i < 400; i++) {
        test_frame_init(&frame, 640, 480, 2, 2);
        triangle t;
        for (screen_point &p : t.points)
            p = {column(random), row(random)};
        if (i % 4 == 1) t.points[1].y = t.points[0].y;  // flat top or bottom
        if (i % 4 == 2)  // small and thin, where the rounding shows most
            for (int k = 1; k < 3; k++)
                t.points[k] = {std::clamp(t.points[0].x + small(random), 0, 639),
                               std::clamp(t.points[0].y + small(random), 0, 480)};
        t.color = static_cast<int32_t>(random() & 0xFFFFFF);
        std::vector<uint32_t> expected(640 * 480, 0);
        reference_triangle(&t, 640, 480, &expected);
        fill_triangle(&t);
        ASSERT_EQ(test_frame_compare(&frame, expected, "raster_property"), 0)
            << "case " << i << ": (" << t.points[0].x << "," << t.points[0].y << ") ("
            << t.points[1].x << "," << t.points[1].y << ") (" << t.points[2].x << ","
            << t.points[2].y << ")";
        ASSERT_EQ(test_frame_guard_damage(&frame), 0) << "case " << i;
    }
}

// Corners anywhere in the int32 range: a mix of near the frame buffer, far
// off it, around the refusal limit and at the extremes.
int32_t wild_coordinate(std::mt19937 *random, int32_t size) {
    static const int32_t far[] = {
        INT32_MIN,  INT32_MIN + 1,     -(raster_max_extent + 1), -raster_max_extent,
        -(1 << 29), raster_max_extent, raster_max_extent + 1,    INT32_MAX - 1,
        INT32_MAX};
    std::uniform_int_distribution<int32_t> pick(0, 7);
    switch (pick(*random)) {
        case 0:
        case 1:
            return std::uniform_int_distribution<int32_t>(-2 * size, 3 * size)(*random);
        case 2:
            return std::uniform_int_distribution<int32_t>(-100000, 100000)(*random);
        case 3:
            return std::uniform_int_distribution<int32_t>(-(1 << 29), 1 << 29)(*random);
        case 4:
            return std::uniform_int_distribution<int32_t>(INT32_MIN, INT32_MAX)(*random);
        default:
            return far[std::uniform_int_distribution<size_t>(0, std::size(far) - 1)(*random)];
    }
}

// The point mirrored through a random point of the frame buffer, so that the
// segment between the two crosses it.
screen_point mirrored(std::mt19937 *random, screen_point p, int32_t width, int32_t height) {
    int64_t cx = (*random)() % width, cy = (*random)() % height;
    return {static_cast<int32_t>(std::clamp<int64_t>(2 * cx - p.x, INT32_MIN, INT32_MAX)),
            static_cast<int32_t>(std::clamp<int64_t>(2 * cy - p.y, INT32_MIN, INT32_MAX))};
}

struct ClipFrame {
    int32_t width, height;
};

// Nothing lands outside the frame buffer (ASan watches the edge tables and
// the canvas, the guard zones the rest), and inside it every pixel is what
// the unclipped walk draws, or nothing where the shape is refused.
TEST(RasterClipping, DrawsExactlyTheVisiblePartAndNothingElse) {
    std::mt19937 random(7);
    for (ClipFrame size : {ClipFrame{61, 47}, ClipFrame{640, 480}, ClipFrame{1, 1}}) {
        int cases = size.width == 640 ? 150 : 3000;
        test_frame frame;
        for (int i = 0; i < cases; i++) {
            test_frame_init(&frame, size.width, size.height, 8, 8);
            std::vector<uint32_t> expected(static_cast<size_t>(size.width) * size.height, 0);
            std::string what;
            if (i % 2 == 0) {
                triangle t;
                for (screen_point &p : t.points)
                    p = {wild_coordinate(&random, size.width),
                         wild_coordinate(&random, size.height)};
                // Half of the triangles have an edge across the frame buffer.
                if (i % 4 == 2)
                    t.points[2] = mirrored(&random, t.points[0], size.width, size.height);
                t.color = static_cast<int32_t>(ink);
                if (!reference_triangle_refused(&t))
                    reference_triangle(&t, size.width, size.height, &expected);
                fill_triangle(&t);
                // Appended piece by piece: GCC 12 at -O3 warns falsely
                // (-Wrestrict) on a chain of string additions here.
                for (const screen_point &p : t.points) {
                    what += '(';
                    what += std::to_string(p.x);
                    what += ',';
                    what += std::to_string(p.y);
                    what += ") ";
                }
            } else {
                // Half of the lines run through a point of the frame buffer.
                line_segment s = {wild_coordinate(&random, size.width),
                                  wild_coordinate(&random, size.height), 0, 0,
                                  static_cast<int32_t>(ink)};
                if (i % 4 == 1) {
                    screen_point end = mirrored(&random, {s.x0, s.y0}, size.width, size.height);
                    s.x1 = end.x;
                    s.y1 = end.y;
                } else {
                    s.x1 = wild_coordinate(&random, size.width);
                    s.y1 = random() % 3 == 0 ? s.y0 : wild_coordinate(&random, size.height);
                }
                if (!reference_line_refused(&s))
                    reference_line(&s, size.width, size.height, &expected);
                draw_line(&s);
                what = "line (" + std::to_string(s.x0) + "," + std::to_string(s.y0) + ") (" +
                       std::to_string(s.x1) + "," + std::to_string(s.y1) + ")";
            }
            ASSERT_EQ(test_frame_guard_damage(&frame), 0) << what;
            ASSERT_EQ(test_frame_compare(&frame, expected, "raster_clipping"), 0) << what;
        }
    }
}

}  // namespace
