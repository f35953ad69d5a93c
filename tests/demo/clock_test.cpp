#include <gtest/gtest.h>
#include <sys/time.h>

#include "demo.h"
#include "object.h"
#include "ptc_memory.h"
#include "screen.h"
#include "test_case.h"
#include "test_frame.h"

namespace {

demo_time packed(uint32_t seconds, uint32_t usec) {
    return (seconds << 20) | usec;
}

TEST(DemoClock, SecondsOfAReading) {
    EXPECT_EQ(demo_time_seconds(packed(3, 250000)), 3.25);
    EXPECT_EQ(demo_time_seconds(packed(0, 999999)), 0.999999);
    EXPECT_EQ(demo_time_seconds(packed(1, 0)), 1.0);
    EXPECT_EQ(demo_time_seconds(packed(4095, 0)), 4095.0);
}

// The packing by hand, as the frame step's end test must read it.
TEST(DemoClock, PacksAndEndsAtTheFortyFirstSecond) {
    EXPECT_EQ(demo_time_pack(3, 250000), packed(3, 250000));
    EXPECT_EQ(demo_time_pack(4095, 999999), packed(4095, 999999));
    EXPECT_EQ(demo_time_ended(packed(0, 0)), 0);
    EXPECT_EQ(demo_time_ended(packed(40, 999999)), 0);
    EXPECT_EQ(demo_time_ended(packed(41, 0)), 1);
    EXPECT_EQ(demo_time_ended(packed(4095, 0)), 1);
}

struct IntervalCase {
    const char *name;
    uint32_t start_s, start_us, end_s, end_us;
    double seconds;
};

class DemoInterval : public testing::TestWithParam<IntervalCase> {};

TEST_P(DemoInterval, IsTheTrueInterval) {
    const IntervalCase &c = GetParam();
    demo_time d = demo_time_interval(packed(c.start_s, c.start_us), packed(c.end_s, c.end_us));
    EXPECT_NEAR(demo_time_seconds(d), c.seconds, 1e-9);
    EXPECT_LT(d & 0xFFFFF, 1000000u) << "the microsecond field stays a microsecond count";
}

INSTANTIATE_TEST_SUITE_P(Cases, DemoInterval,
                         testing::Values(IntervalCase{"no_borrow", 0, 100000, 41, 900000, 41.8},
                                         // A packed subtraction would give 40.248576 here.
                                         IntervalCase{"borrow", 0, 900000, 41, 100000, 40.2},
                                         IntervalCase{"equal", 7, 500000, 7, 500000, 0.0},
                                         // The seconds field counts modulo 4096.
                                         IntervalCase{"wrap", 4095, 500000, 1, 0, 1.5},
                                         IntervalCase{"wrap_no_borrow", 4090, 0, 30, 250000,
                                                      36.25}),
                         test_case_name);

TEST(DemoClock, ReadingCountsFromTheEpoch) {
    timeval tv;
    gettimeofday(&tv, nullptr);
    screen_epoch = tv.tv_sec - 5;
    demo_time now = demo_time_now();
    EXPECT_GE(now >> 20, 5u);
    EXPECT_LE(now >> 20, 6u);
    EXPECT_LT(now & 0xFFFFF, 1000000u);
    // A clock set back behind the epoch wraps to a large seconds field.
    screen_epoch = tv.tv_sec + 100;
    EXPECT_GE(demo_time_now() >> 20, 3995u);
}

// The frame step against the in-memory kit, with the epoch moved so that the
// reading lands where a case needs it.
struct DemoFrame : testing::Test {
    test_frame frame;
    void SetUp() override {
        ptc_memory_reset();
        test_frame_init(&frame, 640, 480, 0, 0);
        test_frame_fill(&frame, 0xABCDEF);
        object_load(&the_object);
    }
    void epoch_ago(int seconds) {
        timeval tv;
        gettimeofday(&tv, nullptr);
        screen_epoch = tv.tv_sec - seconds;
    }
};

TEST_F(DemoFrame, ShowsFramesUntilTheFortyFirstSecond) {
    epoch_ago(39);  // the reading is 39 or, across a second boundary, 40
    EXPECT_EQ(demo_frame(), 0);
    EXPECT_EQ(ptc_memory_presents, 1);
    // The frame was cleared and drawn: the cube's near side covers the centre.
    EXPECT_NE(frame.rows[240][320], 0u);
    EXPECT_EQ(frame.rows[0][0], 0u);

    epoch_ago(41);
    test_frame_fill(&frame, 0xABCDEF);
    EXPECT_EQ(demo_frame(), 1);
    EXPECT_EQ(ptc_memory_presents, 1) << "the last frame is not shown";
    EXPECT_EQ(frame.rows[0][0], 0u) << "but it is rendered";
}

TEST_F(DemoFrame, AllThreeAnglesFollowTheReading) {
    epoch_ago(2);
    timeval before, after;
    gettimeofday(&before, nullptr);
    demo_frame();
    gettimeofday(&after, nullptr);
    double lo = (before.tv_sec - screen_epoch) + before.tv_usec / 1e6;
    double hi = (after.tv_sec - screen_epoch) + after.tv_usec / 1e6;
    EXPECT_GE(the_object.rotation.x, lo);
    EXPECT_LE(the_object.rotation.x, hi);
    EXPECT_EQ(the_object.rotation.y, the_object.rotation.x);
    EXPECT_EQ(the_object.rotation.z, the_object.rotation.x);
}

}  // namespace
